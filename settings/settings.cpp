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

void LoadSettings() {
  SettingsFile& store = ProcessSettingsFile();
  if (store.OpenSettingsFile(kSettingsFileName)) {
    store.SelectSettingsGroup(kTitleCaptionGroup);
    SetTitleCaption(store.ReadSettingsKey(kTitleCaptionKey, kDefaultTitleCaption));
    store.CloseSettingsFile();
    return;
  }
  if (store.CreateSettingsFile(kSettingsFileName)) {
    store.AddSettingsComment(kFileComment);
    store.SelectSettingsGroup(kTitleCaptionGroup);
    store.WriteSettingsKey(kTitleCaptionKey, kDefaultTitleCaption);
    store.CloseSettingsFile();
  }
  SetTitleCaption(kDefaultTitleCaption);
}

bool SaveSettings() {
  SettingsFile& store = ProcessSettingsFile();
  if (!store.OpenSettingsFile(kSettingsFileName)) {
    if (!store.CreateSettingsFile(kSettingsFileName)) return true;
    store.AddSettingsComment(kFileComment);
  }
  store.SelectSettingsGroup(kTitleCaptionGroup);
  store.WriteSettingsKey(kTitleCaptionKey, TitleCaption());
  return store.CloseSettingsFile();
}

}  // namespace settings
