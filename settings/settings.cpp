/*
 * Reads or stores one key through a store local to each call, so nothing is kept between calls. A
 * failed open leads to creating the file. The group is selected before the key is touched, since
 * key lookups cover only the current section.
 */
#include "settings/settings.h"

#include "settings/settings_file.h"
#include "settings/title_caption.h"

namespace settings {

namespace {
constexpr const char* kSettingsFileName = "ParameterKEMZAR.inf";
constexpr const char* kFileComment = "KEMZAR";
constexpr const char* kTitleCaptionGroup = "NTEXT";
constexpr const char* kTitleCaptionKey = "NTEXT1";
constexpr const char* kDefaultTitleCaption = kCaptionYes;
}  // namespace

std::string LoadSettings() {
  SettingsFile store;
  if (store.OpenSettingsFile(kSettingsFileName)) {
    store.SelectSettingsGroup(kTitleCaptionGroup);
    std::string caption = store.ReadSettingsKey(kTitleCaptionKey, kDefaultTitleCaption);
    store.CloseSettingsFile();
    return caption;
  }
  if (store.CreateSettingsFile(kSettingsFileName)) {
    // Added before the group is selected, so it becomes the first line.
    store.AddSettingsComment(kFileComment);
    store.SelectSettingsGroup(kTitleCaptionGroup);
    store.WriteSettingsKey(kTitleCaptionKey, kDefaultTitleCaption);
    store.CloseSettingsFile();
  }
  return kDefaultTitleCaption;
}

bool SaveSettings(const std::string& titleCaption) {
  SettingsFile store;
  if (!store.OpenSettingsFile(kSettingsFileName)) {
    if (!store.CreateSettingsFile(kSettingsFileName)) return true;
    store.AddSettingsComment(kFileComment);
  }
  store.SelectSettingsGroup(kTitleCaptionGroup);
  store.WriteSettingsKey(kTitleCaptionKey, titleCaption);
  // The entries reach the file only in this close, so its result is the save's.
  return store.CloseSettingsFile();
}

}  // namespace settings
