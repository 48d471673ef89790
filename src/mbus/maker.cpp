/*
 * Translates manufacturer, version and medium codes into texts and decodes the telegrams of makers
 * that need their own treatment. makerRule picks a row of kMakerRules, using modelText and
 * mediumOf for the row's conditions. zpaMainValue adds two records that decodeRecordAt reads at
 * fixed positions, while apatorVolume finds its counter at a distance from a DIF. Both decoders
 * check their range against lastUserByte, so that checksum and stop byte are not taken for data.
 */
#include "mbus/maker.h"

#include <stdexcept>

#include "mbus/values.h"
#include "mbus/vif.h"

namespace mbus {

namespace {

struct PulseRow {
    std::uint8_t nibble;
    std::string_view text;
};

// Nibbles without a row, such as 0x1 or 0xC, come out as "Unknown".
constexpr std::array kPulseWidths{
    PulseRow{0x0, "Not supported"}, PulseRow{0x2, "5ms"},  PulseRow{0x4, "10ms"},
    PulseRow{0x6, "20ms"},          PulseRow{0x8, "50ms"}, PulseRow{0xA, "100ms"},
    PulseRow{0xE, "default 50ms"},
};

// Indexed by the version's high nibble less 1.
constexpr std::array<std::string_view, 3> kModelPrefixes{"KVA-", "KVB-", "KVC-"};

// Positions of the data, not of the records: decodeRecordAt looks for the DIFs at bytes 19 and 29.
constexpr std::size_t kZpaFirst = 23;
constexpr std::size_t kZpaSecond = 33;

std::size_t lastUserByte(const common::Bytes& reply) {
    // Without this test the subtraction would wrap to a huge index.
    if (reply.size() < 3) throw std::out_of_range("Telegram too short");
    return reply.size() - 3;
}

}  // namespace

// The first row that meets all conditions wins. The pointer leads into the constant table, so it
// stays valid.
const MakerRow* makerRule(MakerRule rule, std::uint16_t manufacturer, std::uint8_t version,
                          std::uint8_t medium) {
    for (const MakerRow& row : kMakerRules) {
        if (row.rule != rule || row.manufacturer != manufacturer) continue;
        if (row.version == VersionMatch::KnownModel && modelText(version) == kUnknownModel) continue;
        // Water (07) passes; a code without a row in kMedia has "N/A" as its first unit and does
        // not.
        if (row.medium == MediumMatch::VolumeMain && mediumOf(medium).mainUnits->first() != "m3") continue;
        return &row;
    }
    return nullptr;
}

const MediumRow& mediumOf(std::uint8_t code) {
    for (const auto& row : kMedia)
        if (row.code == code) return row;
    return kUnknownMedium;
}

std::string manufacturerName(std::uint8_t low, std::uint8_t high) {
    const unsigned m = low + 256u * high;
    std::string out;
    // Bytes 01 06 make m = 0x0601, whose five-bit groups 1, 16 and 1 give "APA".
    for (unsigned code : {64 + (m >> 10), 64 + ((m >> 5) & 31), 64 + (m & 31)})
        out += static_cast<char>(code == 127 ? 0x90 : code);
    return out;
}

std::string modelText(std::uint8_t version) {
    const unsigned high = version >> 4, low = version & 0x0F;
    // 0x25 gives "KVB-5"; 0x45 and 0x2A give "Unknown".
    if (high < 1 || high > 3 || low > 9) return std::string(kUnknownModel);
    return std::string(kModelPrefixes[high - 1]) + static_cast<char>('0' + low);
}

std::string pulseWidthText(std::uint8_t status) {
    for (const auto& row : kPulseWidths)
        if (row.nibble == status >> 4) return std::string(row.text);
    return "Unknown";
}

ValueAndUnit decodeRecordAt(const common::Bytes& reply, std::size_t offset, std::string_view separator,
                            common::EventLog& log) {
    const std::size_t last = lastUserByte(reply);
    // An offset below 4 would make the DIF's index wrap.
    if (offset < 4 || offset > last)
        throw std::out_of_range("Record at byte " + std::to_string(offset) + " lies outside the telegram");
    const std::uint8_t dif = reply[offset - 4];
    const std::uint8_t vif = reply[offset - 2];
    const CodingRow& coding = codingOf(dif);
    switch (coding.kind) {
        case Coding::NoData:
        case Coding::Hex64:
        case Coding::Unknown:
        case Coding::Variable:
        case Coding::Special:
            log.append("Unrecognizable DIF value - not decoded, 1...");
            return {};
        default:
            break;
    }
    // Four data bytes at offset 23 end at byte 26, which may be the last user byte but not lie
    // after it.
    if (offset + coding.length - 1 > last)
        throw std::out_of_range("Record at byte " + std::to_string(offset) + " runs past the telegram");
    // Only the low nibble of the VIF counts: always an energy code.
    const std::uint8_t code = vif & 0x0F;
    // The lookup sees a span of this one byte, not the telegram. Bit 7 is masked off as well, so
    // VIF 83 is looked up as 03, with no extension.
    const VifInfo info = lookupVif(std::span(&code, 1), 0);
    ValueFormat format{info.exponent, code, 8, separator};
    std::string value = decodeValue(coding, std::span(reply).subspan(offset, coding.length), format);
    // The coding's failure text marks a failed conversion; it is replaced by empty texts so that
    // it is not shown as a value.
    if (value == coding.failure) return {};
    return {value, info.unit};
}

ValueAndUnit zpaMainValue(const common::Bytes& reply, std::string_view separator, common::EventLog& log) {
    const ValueAndUnit first = decodeRecordAt(reply, kZpaFirst, separator, log);
    const ValueAndUnit second = decodeRecordAt(reply, kZpaSecond, separator, log);
    // A text that does not parse as a number counts as 0, so the other record still contributes.
    const double sum =
        parseDecimal(first.value, separator).value_or(0) + parseDecimal(second.value, separator).value_or(0);
    return {fixedText(sum, 8, separator), second.unit};
}

bool isApator(const common::Bytes& reply) {
    // Bytes 11 and 12 must exist for the maker code. Version and medium may be missing and then
    // count as 0, which changes nothing because the Apator row accepts any of them.
    return reply.size() > 12 &&
           makerRule(MakerRule::ApatorVolume, makerCode(reply[11], reply[12]),
                     reply.size() > 13 ? reply[13] : 0, reply.size() > 14 ? reply[14] : 0);
}

std::optional<std::string> apatorVolume(const common::Bytes& reply, std::size_t difPos,
                                        std::string_view separator) {
    const std::uint8_t l = reply.size() > 1 ? reply[1] : 0;
    std::size_t skip;
    // The distance from the DIF to the counter depends on L: 12 up to 63, 29 from 65 to 127. An L
    // of 64 or above 127 gives no volume.
    if (l <= 63)
        skip = 12;
    else if (l >= 65 && l <= 127)
        skip = 29;
    else
        return std::nullopt;
    // With the DIF at byte 19 and L = 50 the counter lies in bytes 31 to 34.
    const std::size_t first = difPos + skip;
    if (first + 3 > lastUserByte(reply))
        throw std::out_of_range("volume bytes " + std::to_string(first) + ".." + std::to_string(first + 3) +
                                " lie past the end of the data");
    // Low byte first; each byte is widened to unsigned before the shift, so the top one can reach
    // bit 31. 39 30 00 00 is 12345 litres, that is 12.345 m3.
    const auto litres = static_cast<std::int32_t>(static_cast<std::uint32_t>(reply[first]) |
                                                  static_cast<std::uint32_t>(reply[first + 1]) << 8 |
                                                  static_cast<std::uint32_t>(reply[first + 2]) << 16 |
                                                  static_cast<std::uint32_t>(reply[first + 3]) << 24);
    return fixedText(litres / 1000.0, 8, separator);
}

}  // namespace mbus
