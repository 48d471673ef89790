/*
 * Walks the user data of a reply record by record and turns it into list entries, report rows and,
 * on a full read, report lines. RecordReader parses one record per call and ends the walk at the
 * first one that does not fit; decodeRecords drives it and formats what it returns. The resulting
 * texts are views, many of them into a TextStore that the result shares ownership of, so they must
 * not outlive it. Texts are measured first and then written into exactly that much room, so each
 * size calculation must agree with its writer.
 */
#include "mbus/records.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <span>
#include <stdexcept>

#include "mbus/maker.h"

namespace mbus {

namespace {

// Indexed by the DIF's high nibble: its low two bits are the function, the next is the storage
// bit, the top one the extension bit. DIF 94 takes entry 9, "Maximum value, Extension ". The
// closing blank is needed because writeDescription puts the storage text straight after it.
constexpr std::array<std::string_view, 16> kFunctionTexts{
    "Instantenous value ",
    "Maximum value ",
    "Minimum value ",
    "Value during Error state ",
    "Storage number, Instantenous value ",
    "Storage number, Maximum value ",
    "Storage number, Minimum value ",
    "Storage number, Value during Error state ",
    "Instantenous value, Extension ",
    "Maximum value, Extension ",
    "Minimum value, Extension ",
    "Value during error state, Extension ",
    "Storage number, Instantenous value, Extension ",
    "Storage number, Maximum value, Extension ",
    "Storage number, Minimum value, Extension ",
    "Storage number, Value during Error state, Extension ",
};

// Ten DIFEs already give 41 storage bits, 20 tariff bits and 10 subunit bits.
constexpr std::size_t kMaxDifeFields = 10;  // storage, tariff and subunit bits beyond these do not fit

constexpr char kHexDigits[] = "0123456789ABCDEF";

// "84 10 ": two upper-case digits and one blank per byte, 3 x size chars from `out` on.
char* writeHexLine(char* out, std::span<const std::uint8_t> bytes) {
    return common::writeHexLine(out, bytes.data(), bytes.size());
}

// Grows the string first and then writes in place; what it already held stays in front.
void appendHexLine(std::string& out, std::span<const std::uint8_t> bytes) {
    const std::size_t at = out.size();
    out.resize(at + 3 * bytes.size());
    writeHexLine(out.data() + at, bytes);
}

// The view points into the store, so it is valid only as long as the store is.
std::string_view storeHexLine(TextStore& texts, std::span<const std::uint8_t> bytes) {
    char* const text = texts.allocate(3 * bytes.size());
    writeHexLine(text, bytes);
    return {text, 3 * bytes.size()};
}

// Returns the position after the text, so that calls can be chained.
char* put(char* out, std::string_view text) {
    return std::copy(text.begin(), text.end(), out);
}

constexpr std::string_view kStorageIs = "Storage is: ";
constexpr std::string_view kTariffIs = ", Tariff is: ";

// The function text, then (DIF bit 7) storage and tariff of the first DIFE, both one digit: a
// storage above 9 is left out.
std::size_t descriptionSize(std::uint8_t dif, std::uint8_t firstDife) {
    std::size_t size = kFunctionTexts[dif >> 4].size();
    // The last 2 are the tariff digit and the closing blank. DIF 84 with DIFE 10 needs 30 + 12 + 1
    // + 13 + 2 = 58 characters. Any change here must be matched in writeDescription, as callers
    // allocate exactly this size.
    if (dif & 0x80) size += kStorageIs.size() + ((firstDife & 0x0F) <= 9 ? 1 : 0) + kTariffIs.size() + 2;
    return size;
}

char* writeDescription(char* out, std::uint8_t dif, std::uint8_t firstDife) {
    out = put(out, kFunctionTexts[dif >> 4]);
    if (dif & 0x80) {
        const unsigned storage = firstDife & 0x0F;
        out = put(out, kStorageIs);
        // The same limit as in descriptionSize. DIFE 10 gives "Storage is: 0, Tariff is: 1 ",
        // while DIFE 1A leaves the place of the storage digit empty.
        if (storage <= 9) *out++ = static_cast<char>('0' + storage);
        out = put(out, kTariffIs);
        *out++ = static_cast<char>('0' + ((firstDife >> 4) & 3));
        *out++ = ' ';
    }
    return out;
}

void appendNumber(std::string& out, unsigned long long n) {
    // The largest 64-bit number has 20 digits, so to_chars cannot run out of room.
    char buffer[24];
    out.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, n).ptr);
}

// "00" to "FF" one after the other: the VIF column is a view into it.
constexpr auto kHexPairs = [] {
    std::array<char, 512> pairs{};
    for (std::size_t i = 0; i < 256; ++i) {
        pairs[2 * i] = kHexDigits[i >> 4];
        pairs[2 * i + 1] = kHexDigits[i & 0x0F];
    }
    return pairs;
}();

std::string_view hexPair(std::uint8_t b) {
    // Two characters per byte value: 0x13 starts at position 38.
    return {kHexPairs.data() + 2 * b, 2};
}

// "1" to "255" one after the other, each record number a view into it; a reply holds at most
// 126 records, so the store is needed only for longer walks.
constexpr std::size_t kNumberTexts = 255;
constexpr auto kNumberDigits = [] {
    // 9 numbers of one digit, 90 of two and 156 of three (100 to 255), 657 characters in all.
    std::array<char, 9 + 90 * 2 + 156 * 3> digits{};
    std::size_t at = 0;
    for (std::size_t n = 1; n <= kNumberTexts; ++n) {
        if (n >= 100) digits[at++] = static_cast<char>('0' + n / 100);
        if (n >= 10) digits[at++] = static_cast<char>('0' + n / 10 % 10);
        digits[at++] = static_cast<char>('0' + n % 10);
    }
    return digits;
}();

std::string_view numberText(int number, TextStore& texts) {
    const auto n = static_cast<std::size_t>(number);
    if (n >= 1 && n <= kNumberTexts) {
        // The one-digit numbers fill positions 0 to 8, the two-digit ones 9 to 188, and the rest
        // start at 189. Number 12 is at 9 + 2 * 2 = 13.
        const std::size_t at = n < 10 ? n - 1 : n < 100 ? 9 + 2 * (n - 10) : 189 + 3 * (n - 100);
        return {kNumberDigits.data() + at, n < 10 ? 1u : n < 100 ? 2u : 3u};
    }
    std::string& text = texts.scratch();
    appendNumber(text, n);
    return texts.addScratch();
}

// A record's number is written straight into a buffer on the stack, not through a string.
constexpr std::size_t kNumberRoom = 96;

std::string_view recordValue(const Record& rec, const RecordOptions& options, char (&number)[kNumberRoom],
                             TextStore& texts) {
    // The short way is for plain integers whose longest text fits the buffer; everything else goes
    // through the scratch text. The returned view therefore points either into the caller's buffer
    // or into the scratch text, and must be copied before either is used again.
    if (rec.kind == Record::Kind::Data && !isDateTimeVif(rec.vif) &&
        rec.value.kind == ScaledValue::Kind::Integer &&
        fixedTextRoom(rec.coding->digits, options.decimalSeparator) <= sizeof number) {
        const char* end = writeFixed(number, rec.value.magnitude, rec.value.negative, rec.value.exponent,
                                     rec.coding->digits, options.decimalSeparator);
        return {number, static_cast<std::size_t>(end - number)};
    }
    std::string& text = texts.scratch();
    appendRecordValue(text, rec, options.decimalSeparator, options.rawTexts);
    return text;
}

void readDifeFields(Record& rec) {
    // DIF bit 6 is the lowest storage bit, and each DIFE puts four more above it, with two tariff
    // bits and one subunit bit. DIF C4 with DIFE 11 gives storage 1 + 2 = 3, tariff 1 and subunit
    // 0.
    rec.storage = (rec.dif >> 6) & 1;
    // Starts at 1 because byte 0 is the DIF itself. DIFEs after the tenth are still part of the
    // record but add nothing to these fields.
    for (std::size_t i = 1; i < rec.difBytes.size() && i <= kMaxDifeFields; ++i) {
        const std::uint8_t dife = rec.difBytes[i];
        rec.storage |= std::uint64_t{dife & 0x0Fu} << (1 + 4 * (i - 1));
        rec.tariff |= std::uint32_t{(dife >> 4) & 3u} << (2 * (i - 1));
        rec.subunit |= std::uint32_t{(dife >> 6) & 1u} << (i - 1);
    }
}

}  // namespace

std::optional<Record> RecordReader::next() {
    std::optional<Record> rec;
    // After the walk has ended, further calls keep returning an empty result.
    if (done_ || cursor_.atEnd()) return rec;
    // Filled in place: a record is a couple of hundred bytes.
    if (!read(rec.emplace())) rec.reset();
    return rec;
}

bool RecordReader::read(Record& rec) {
    rec.offset = cursor_.pos();
    // next() has checked that a byte is left, so peek has a value here.
    rec.dif = *cursor_.peek();
    rec.coding = &codingOf(rec.dif);
    rec.function = (rec.dif >> 4) & 3;
    // Must come before the test for manufacturer data, since the filler 2F also has F as its low
    // nibble.
    if (rec.dif == kIdleFiller) {
        rec.kind = Record::Kind::IdleFiller;
        rec.difBytes = *cursor_.take(1);
        return true;
    }
    // This block has no length of its own: it takes all the remaining bytes, so no record can
    // follow.
    if ((rec.dif & 0x0F) == 0x0F) {
        rec.kind = Record::Kind::ManufacturerData;
        rec.difBytes = *cursor_.take(1);
        rec.data = cursor_.takeRest();
        done_ = true;
        return true;
    }
    done_ = true;  // until the record is known to fit
    const auto difs = cursor_.takeChain();
    // Every failed step from here on returns with done_ still set, because without this record's
    // length the start of the next one is unknown.
    if (!difs || cursor_.atEnd()) return false;
    rec.difBytes = *difs;
    readDifeFields(rec);

    const std::size_t vifPos = cursor_.pos();
    rec.vif = *cursor_.peek();
    rec.vifRow = vifMeaning(cursor_.bytes(), vifPos);
    if (rec.vifRow.plainText) {
        // Length byte and text come right after the VIF; a 0xFC VIF has its VIFEs after the text.
        if (!cursor_.take(1) || !cursor_.take(1 + rec.vifRow.textLength)) return false;
        // Bit 7 of the VIF announces VIFEs, which must be read here so that the cursor stands on
        // the data.
        if (rec.vif & 0x80) {
            if (cursor_.atEnd() || !cursor_.takeChain()) return false;
        }
    } else {
        // At least one byte must follow the VIF and its extensions; a record that stops there is
        // not returned.
        if (!cursor_.takeChain() || cursor_.atEnd()) return false;
    }
    // Everything between the VIF and the data. For a plain-text VIF that includes the length byte
    // and the text; for a single VIF without extension it is empty.
    rec.vifeBytes = cursor_.bytes().subspan(vifPos + 1, cursor_.pos() - vifPos - 1);

    std::size_t length = rec.coding->length;
    if (rec.coding->kind == Coding::Variable) {
        if (cursor_.atEnd()) return false;
        // The length byte is only peeked at, so the bytes taken below begin with it and rec.data
        // holds it too.
        length = variableLength(*cursor_.peek());
    }
    const auto data = cursor_.take(length);  // the data must not run into the checksum
    if (!data) return false;
    rec.data = *data;
    // The number is read once, here, and only formatted later, so the "." is no choice of output
    // separator. Dates are left to appendDateTime, which works on the raw data.
    if (!isDateTimeVif(rec.vif))
        rec.value = scaledValue(*rec.coding, rec.data, ValueFormat{rec.vifRow.exponent, rec.vif, 0, "."});
    done_ = false;
    return true;
}

void appendRecordValue(std::string& out, const Record& rec, std::string_view decimalSeparator, bool rawText) {
    // The order matters: manufacturer data has no VIF to look at, and for a date the reader has
    // not filled rec.value.
    if (rec.kind == Record::Kind::ManufacturerData) {
        appendHexLine(out, rec.data);
    } else if (isDateTimeVif(rec.vif)) {
        appendDateTime(out, rec.data, rec.vif);
    } else if (rec.value.kind == ScaledValue::Kind::Integer) {
        // The reader has read the number already.
        appendFixed(out, rec.value.magnitude, rec.value.negative, rec.value.exponent, rec.coding->digits,
                    decimalSeparator);
    } else {
        appendValue(out, *rec.coding, rec.data,
                    ValueFormat{rec.vifRow.exponent, rec.vif, 0, decimalSeparator, rawText});
    }
}

void appendDescription(std::string& out, std::uint8_t dif, std::uint8_t firstDife) {
    // The size is taken before the string grows, so the description lands right after the existing
    // text.
    const std::size_t at = out.size();
    out.resize(at + descriptionSize(dif, firstDife));
    writeDescription(out.data() + at, dif, firstDife);
}

std::string recordDescription(std::uint8_t dif, std::uint8_t firstDife) {
    std::string text;
    appendDescription(text, dif, firstDife);
    return text;
}

RecordsResult decodeRecords(const common::Bytes& r, const RecordOptions& options, common::EventLog& log,
                            std::size_t start, std::shared_ptr<TextStore> store) {
    RecordsResult result;
    // The store is the caller's if one is given, otherwise a new one. The three lists are tied to
    // it before any early return, so an empty result is usable too.
    result.texts = store ? std::move(store) : std::make_shared<TextStore>();
    result.entries = RecordList(result.texts);
    result.reportRows = ReportRowList(result.texts);
    result.reportLines = ReportLineList(result.texts);
    // Too short to hold anything besides checksum and stop byte; the subtraction below would wrap.
    if (r.size() < 3) return result;
    TextStore& texts = *result.texts;
    const std::size_t last = r.size() - 3;
    // Ends before the checksum, so a record whose length runs too far is refused instead of
    // reading the last two bytes as data.
    const std::span<const std::uint8_t> userData(r.data(), last + 1);
    // A record takes at least three bytes: one reservation covers nearly every reply.
    const std::size_t expected = start <= last ? (last - start) / 3 + 2 : 1;
    result.entries.reserve(expected);
    // A full read adds its head and tail rows and lines around the records' (reply.cpp).
    result.reportRows.reserve(expected + (options.fullRead ? 3 : 0));
    if (options.fullRead) result.reportLines.reserve(expected + 4);
    int number = 1;

    RecordReader reader(userData, start);
    while (const auto rec = reader.next()) {
        if (rec->kind == Record::Kind::IdleFiller) {
            // A filler leaves only this line on a full read; it gets no entry and does not use up
            // a record number.
            if (options.fullRead) result.reportLines.emplace_back("DIF:2F, Idle filtering, skipping...");
            continue;
        }
        if (rec->kind == Record::Kind::ManufacturerData) {
            RecordEntry& entry = result.entries.emplace_back();
            entry.number = numberText(number, texts);
            entry.quantity = kManufacturerQuantity;
            if (options.fullRead) {
                // "DIF:0F, Manufacturer specific: " and the data's hex, which is the value too.
                constexpr std::string_view label = "DIF:", specific = ", Manufacturer specific: ";
                // The 1 taken off is the blank after the DIF. DIF 0F with two data bytes needs 4 +
                // 2 + 25 + 6 = 37 characters, and the writes below fill exactly that.
                const std::size_t size =
                    label.size() + 3 * rec->difBytes.size() - 1 + specific.size() + 3 * rec->data.size();
                char* const line = texts.allocate(size);
                char* p = writeHexLine(put(line, label), rec->difBytes) - 1;  // no blank after the DIF
                p = put(p, specific);
                entry.value = {p, 3 * rec->data.size()};
                writeHexLine(p, rec->data);
                result.reportLines.emplace_back(line, size);
            } else {
                entry.value = storeHexLine(texts, rec->data);
            }
            result.reportRows.push_back({{}, {}, kManufacturerReportUnit, entry.value});
            bool apatorFailed = false;
            if (options.decodeApator && isApator(r)) {
                try {
                    if (auto volume = apatorVolume(r, rec->offset, options.decimalSeparator))
                        result.entries.push_back(
                            {numberText(number + 1, texts), texts.add(*volume), "m3", "Apator", {}, {}, {}});
                } catch (const std::exception& e) {
                    // Caught here so that the records decoded so far, and the raw manufacturer
                    // data, are still returned.
                    log.append(std::string("Exception Apator - ") + e.what());
                    apatorFailed = true;
                }
            }
            // A failed Apator step ends the walk with the flag as it was.
            if (!apatorFailed) result.moreRecords = rec->dif == kMoreRecordsDif;
            break;
        }

        RecordEntry& entry = result.entries.emplace_back();
        entry.number = numberText(number, texts);
        const VifMeaning& meaning = rec->vifRow;
        if (meaning.plainText || meaning.numberedUnit || !meaning.unitPrefix.empty()) {
            // Made of pieces, or taken from the telegram, which the caller may drop.
            meaning.appendUnit(texts.scratch(), options.rawTexts);
            entry.unit = texts.addScratch();
        } else {
            entry.unit = meaning.unit;
        }
        entry.quantity = meaning.quantity;
        entry.vif = hexPair(rec->vif);
        char digits[kNumberRoom];
        // The value may still lie in the local buffer or the scratch text. Nothing may reuse them
        // until it has been copied, by put on a full read or by texts.add otherwise.
        const std::string_view value = recordValue(*rec, options, digits, texts);

        ReportRow& row = result.reportRows.emplace_back();
        // Without a DIFE the description is just the constant function text, so a view of the
        // table is enough. With one it also carries storage and tariff and needs a text of its
        // own.
        const bool ownDescription = rec->dif & 0x80;
        row.description = kFunctionTexts[rec->dif >> 4];
        if (options.fullRead) {
            // The report line holds the record list's texts: they are views into it.
            // "DIF,DIFE=84 10 ; VIF, VIFE=13 FF 01 ; <description>, <value> <unit>, <quantity>"
            constexpr std::string_view difLabel = "DIF,DIFE=", vifLabel = "; VIF, VIFE=";
            const std::size_t difSize = 3 * rec->difBytes.size();
            const std::size_t vifeSize = 3 * rec->vifeBytes.size();
            const std::size_t descriptionLength = descriptionSize(rec->dif, rec->firstDife());
            // One term for each write below: the 3 is the VIF's two digits and a blank, the 2s are
            // "; " and the ", " separators, the 1 is the blank before the unit. A part added to
            // the line must be added here as well, or the writes pass the end of the allocation.
            const std::size_t size = difLabel.size() + difSize + vifLabel.size() + 3 + vifeSize + 2 +
                                     descriptionLength + 2 + value.size() + 1 + entry.unit.size() + 2 +
                                     entry.quantity.size();
            char* const line = texts.allocate(size);
            char* p = put(line, difLabel);
            // Each view is taken while p stands at its start, before the write moves p on. For 84
            // 10 it covers six characters, the closing blank included.
            entry.dif = {p, difSize};
            p = put(writeHexLine(p, rec->difBytes), vifLabel);
            p = put(p, entry.vif);
            *p++ = ' ';
            entry.vife = {p, vifeSize};
            p = put(writeHexLine(p, rec->vifeBytes), "; ");
            if (ownDescription) row.description = {p, descriptionLength};
            p = put(writeDescription(p, rec->dif, rec->firstDife()), ", ");
            entry.value = {p, value.size()};
            p = put(p, value);
            *p++ = ' ';
            p = put(put(put(p, entry.unit), ", "), entry.quantity);
            result.reportLines.emplace_back(line, size);
        } else {
            // There is no report line to point into, so each text is stored separately.
            entry.value = texts.add(value);
            entry.dif = storeHexLine(texts, rec->difBytes);
            entry.vife = storeHexLine(texts, rec->vifeBytes);
            if (ownDescription) {
                const std::size_t length = descriptionSize(rec->dif, rec->firstDife());
                char* const text = texts.allocate(length);
                writeDescription(text, rec->dif, rec->firstDife());
                row.description = {text, length};
            }
        }
        // Copied only now, since both branches above settle entry.value. The row shares the
        // entry's views, so the characters are not stored twice.
        row.value = entry.value;
        row.unit = entry.unit;
        row.quantity = entry.quantity;
        ++number;
    }
    return result;
}

}  // namespace mbus
