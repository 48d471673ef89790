#include <charconv>
#include <cstdio>

#include "history/history.h"
#include "mbus/records.h"
#include "mbus/tovik_commands.h"
#include "mbus/values.h"
#include "platform/clock.h"

namespace history {

namespace {

// The table's Value is written with the system's decimal separator, which is a full stop or a
// comma; the decoder never writes a thousands separator, so the two cannot be confused.
std::optional<double> valueNumber(std::string_view text) {
    if (auto n = mbus::parseDecimal(text, ".")) return n;
    return mbus::parseDecimal(text, ",");
}

}  // namespace

Reading readingOf(const common::Bytes& reply, const mbus::DecodedTelegram& decoded, std::int64_t timeMs,
                  std::string link) {
    Reading r;
    r.id = decoded.row.id;
    r.manufacturer = decoded.row.manufacturer;
    r.medium = decoded.row.medium;
    r.timeMs = timeMs;
    r.value = decoded.row.value;
    r.unit = decoded.row.unit;
    r.status = decoded.row.status;
    r.number = valueNumber(r.value);
    r.link = std::move(link);
    r.address = decoded.address;

    if (reply.size() < mbus::kRecordsOffset + 3) return r;
    // The records as the record list walks them: up to the last user-data byte.
    const std::span<const std::uint8_t> userData(reply.data(), reply.size() - 2);
    std::vector<mbus::Record> walked;
    mbus::RecordReader reader(userData, mbus::kRecordsOffset);
    while (auto rec = reader.next()) walked.push_back(*rec);

    // A Tovik's answer to a key read carries the key as manufacturer data: none of its records is
    // kept (a cut one ends its walk just before the key), nor a record of a longer reply that
    // holds a byte of one.
    const common::SecretSpan secret = mbus::tovik::secretOf(reply);
    if (secret.length > 0 && secret.offset == mbus::tovik::kKeyReplyKeyOffset) return r;
    for (std::size_t i = 0; i < walked.size(); ++i) {
        const mbus::Record& rec = walked[i];
        const std::size_t end = i + 1 < walked.size() ? walked[i + 1].offset : userData.size();
        if (secret.length > 0 && rec.offset < secret.offset + secret.length && secret.offset < end) continue;
        if (rec.kind == mbus::Record::Kind::IdleFiller) continue;

        RecordValue v;
        if (rec.kind == mbus::Record::Kind::ManufacturerData) {
            // Its DIF (0F or 1F) says no function.
            v.quantity = mbus::kManufacturerQuantity;
        } else {
            v.function = rec.function;
            v.storage = rec.storage;
            v.tariff = rec.tariff;
            v.subunit = rec.subunit;
            rec.vifRow.appendUnit(v.unit);
            v.quantity = rec.vifRow.quantity;
            if (rec.value.hasNumber()) v.number = rec.value.number();
        }
        mbus::appendRecordValue(v.text, rec, ".");
        r.records.push_back(std::move(v));
    }
    return r;
}

std::string utcText(std::int64_t timeMs) {
    // Days and the time of day, rounding towards the past for times before 1970.
    std::int64_t days = timeMs / 86'400'000;
    std::int64_t msOfDay = timeMs % 86'400'000;
    if (msOfDay < 0) {
        msOfDay += 86'400'000;
        --days;
    }
    // H. Hinnant's civil_from_days.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2);

    char text[96];  // room for any year an int64 of milliseconds reaches
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld.%03lldZ",
                  static_cast<long long>(year), static_cast<long long>(month), static_cast<long long>(day),
                  static_cast<long long>(msOfDay / 3'600'000), static_cast<long long>(msOfDay / 60'000 % 60),
                  static_cast<long long>(msOfDay / 1000 % 60), static_cast<long long>(msOfDay % 1000));
    return text;
}

std::optional<std::int64_t> parseUtcTime(std::string_view text) {
    if (!text.empty() && text.back() == 'Z') text.remove_suffix(1);
    // Each field: its position, its width and its separator before it.
    const auto field = [&](std::size_t at, std::size_t width, char before) -> std::optional<int> {
        if (at + width > text.size() || (before && text[at - 1] != before)) return std::nullopt;
        int value = 0;
        for (std::size_t i = at; i < at + width; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    if (text.size() != 10 && text.size() != 16 && text.size() != 19) return std::nullopt;
    const auto year = field(0, 4, 0), month = field(5, 2, '-'), day = field(8, 2, '-');
    if (!year || !month || !day) return std::nullopt;
    platform::DateTime dt{};
    dt.year = *year;
    dt.month = *month;
    dt.day = *day;
    if (text.size() > 10) {
        const auto hour = field(11, 2, 'T'), minute = field(14, 2, ':');
        if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
        dt.hour = *hour;
        dt.minute = *minute;
        if (text.size() == 19) {
            const auto second = field(17, 2, ':');
            if (!second || *second > 59) return std::nullopt;
            dt.second = *second;
        }
    }
    static constexpr int kDaysOfMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = dt.year % 4 == 0 && (dt.year % 100 != 0 || dt.year % 400 == 0);
    if (dt.month < 1 || dt.month > 12 || dt.day < 1 || dt.day > kDaysOfMonth[dt.month - 1] ||
        (dt.month == 2 && dt.day == 29 && !leap))
        return std::nullopt;
    return platform::epochMsOf(dt);
}

}  // namespace history
