#include "cli/report.h"

#include <cstdint>

#include "cli/digests.h"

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

// The length of the well-formed UTF-8 sequence at `at`, 0 when there is none.
std::size_t Utf8Length(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // Each lead byte's sequence length, the bits it gives and the least value
  // that needs that length (a smaller one is overlong).
  struct Lead {
    unsigned char first, last;
    std::size_t length;
    unsigned mask, least;
  };
  static constexpr Lead kLeads[] = {
      {0xC2, 0xDF, 2, 0x1F, 0x80}, {0xE0, 0xEF, 3, 0x0F, 0x800}, {0xF0, 0xF4, 4, 0x07, 0x10000}};
  if (byte(at) < 0x80) return 1;
  for (const Lead& lead : kLeads) {
    if (byte(at) < lead.first || byte(at) > lead.last) continue;
    if (at + lead.length > text.size()) return 0;
    unsigned value = byte(at) & lead.mask;
    for (std::size_t i = 1; i < lead.length; ++i) {
      if ((byte(at + i) & 0xC0) != 0x80) return 0;
      value = value << 6 | (byte(at + i) & 0x3F);
    }
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    return value < lead.least || value > 0x10FFFF || surrogate ? 0 : lead.length;
  }
  return 0;
}

// A JSON string; a byte that is no part of well-formed UTF-8 (a Linux file
// name may hold any) becomes U+FFFD.
std::string Quoted(const std::string& text) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t length = Utf8Length(text, i);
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
  return "differs";
}

std::string ReportJson(const Report& report) {
  return "{\"operation\":" + (report.operation.empty() ? std::string("null") : Quoted(report.operation)) +
         ",\"port\":" + OptionalText(report.port) + ",\"device\":" + OptionalText(report.device) +
         ",\"file\":" + OptionalText(report.file) + ",\"outcome\":" + Quoted(report.outcome) +
         ",\"status\":" + std::to_string(report.status) + ",\"image\":" + SumsJson(report.image) +
         ",\"chip\":" + SumsJson(report.chip) +
         ",\"differences\":" + DifferencesJson(report.judgement, report.differences) +
         ",\"message\":" + OptionalText(report.message) + "}";
}

}  // namespace cli
