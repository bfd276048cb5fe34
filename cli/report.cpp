/*
 * Turns a run's results into words and JSON text. OutcomeWord reduces an operation's end and the
 * link's status to one word, SumsOf computes both digests of a chip's bytes, and ReportJson joins
 * a filled Report's fields in a fixed order. Text goes through Quoted, absent optionals become
 * null, and numbers stand bare. No state is kept between calls.
 */
#include "cli/report.h"

#include <cstdint>

#include "cli/digests.h"
#include "os/utf8.h"

namespace cli {
namespace {

const char* JudgementWord(operations::Judgement judgement) {
  switch (judgement) {
    case operations::Judgement::Equal: return "equal";
    case operations::Judgement::Erased: return "erased";
    case operations::Judgement::Programmable: return "programmable";
    case operations::Judgement::None: break;
  }
  return "none";
}

// A JSON string; a byte that is no part of well-formed UTF-8 (a Linux file
// name may hold any) becomes U+FFFD.
std::string Quoted(const std::string& text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    char32_t character = 0;
    const std::size_t length = os::Utf8SequenceAt(text, i, &character);
    // Only the one bad byte is skipped, so a well-formed sequence right after it is still kept.
    if (length == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      out += "\\u00";
      out += kDigits[c >> 4];
      out += kDigits[c & 0xF];
    } else {
      out.append(text, i, length);
    }
    i += length;
  }
  return out + "\"";
}

std::string OptionalText(const std::optional<std::string>& text) { return text ? Quoted(*text) : "null"; }

std::string SumsJson(const std::optional<Sums>& sums) {
  if (!sums) return "null";
  return "{\"crc32\":" + Quoted(sums->crc32) + ",\"sha1\":" + Quoted(sums->sha1) + "}";
}

std::string DifferencesJson(operations::Judgement judgement,
                            const std::optional<operations::Differences>& found) {
  // Null means there are no differences to report on at all; a judged dump that matched gives an
  // object with an empty "bytes" array instead.
  if (!found) return "null";
  std::string out = "{\"judgement\":" + Quoted(JudgementWord(judgement)) +
                    ",\"count\":" + std::to_string(found->count) + ",\"bytes\":[";
  for (std::size_t i = 0; i < found->listed.size(); ++i) {
    const operations::ByteDifference& d = found->listed[i];
    if (i > 0) out += ",";
    out += "{\"address\":" + std::to_string(d.address) + ",\"image\":" + std::to_string(d.image) +
           ",\"chip\":" + std::to_string(d.chip) + ",\"bits\":" + std::to_string(d.bits) + "}";
  }
  return out + "]}";
}

}  // namespace

Sums SumsOf(const image::ChipBytes& bytes) { return {Crc32Hex(bytes), Sha1Hex(bytes)}; }

const char* OutcomeWord(const operations::OperationEnd& end, programmer_link::Status status) {
  // Checked before the status, which does not count when no programmer was caught.
  if (!end.caught) return "not-found";
  switch (status) {
    case objects::StatusOk: return "ok";
    case objects::StatusNoAnswer: return "silent";
    case objects::StatusUnstable: return "unstable";
    case objects::StatusMismatch: break;
  }
  // A mismatch means what the stage that ended the operation judged.
  const operations::Judgement judgement = end.stage ? end.stage->judgement : operations::Judgement::Equal;
  if (judgement == operations::Judgement::Programmable) return "needs-erase";
  if (judgement == operations::Judgement::None) return "refused";
  // Equal and Erased both end here, and so does a mismatch without a stage, because the judgement
  // then defaults to Equal.
  return "differs";
}

std::string ReportJson(const Report& report) {
  // The operation is a plain string, so its empty value stands for "none given" and is turned into
  // null here.
  return "{\"operation\":" + (report.operation.empty() ? std::string("null") : Quoted(report.operation)) +
         ",\"port\":" + OptionalText(report.port) + ",\"device\":" + OptionalText(report.device) +
         ",\"file\":" + OptionalText(report.file) + ",\"outcome\":" + Quoted(report.outcome) +
         ",\"status\":" + std::to_string(report.status) + ",\"image\":" + SumsJson(report.image) +
         ",\"chip\":" + SumsJson(report.chip) +
         ",\"differences\":" + DifferencesJson(report.judgement, report.differences) +
         ",\"message\":" + OptionalText(report.message) + "}";
}

}  // namespace cli
