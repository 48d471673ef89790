// Public M-Bus frames with independently decoded expectations (shared/corpus next to the source
// tree, or the folder named by TOVIKSET_CORPUS). Skipped, with the reason, when the folder is
// absent; under CI (CI=true, where the corpus lies beside the clone) a missing corpus fails.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "common/bytes.h"
#include "json_lite.h"
#include "mbus/records.h"
#include "mbus/reply.h"

namespace mbus {
namespace {

namespace fs = std::filesystem;

// A variable that is set but empty counts as unset, so the path relative to the source tree is
// used then. TOVIKSET_SOURCE_DIR has to be defined by the build.
fs::path corpusDir() {
    if (const char* env = std::getenv("TOVIKSET_CORPUS"); env && *env) return env;
    return fs::path(TOVIKSET_SOURCE_DIR) / ".." / "shared" / "corpus";
}

// Binary mode keeps the bytes as stored. A file that cannot be opened yields an empty string
// instead of an error, which the JSON parser then rejects as an unexpected end.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Two-digit hex tokens separated by blanks; nullopt for anything else.
std::optional<common::Bytes> frameBytes(const std::string& text) {
    // Blank text gives an empty but present vector, so nullopt means that some token was not a hex
    // pair. The digits are tested before std::stoi because stoi alone would accept a token such as
    // "+5".
    common::Bytes out;
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        if (token.size() != 2 || !std::isxdigit(static_cast<unsigned char>(token[0])) ||
            !std::isxdigit(static_cast<unsigned char>(token[1])))
            return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(std::stoi(token, nullptr, 16)));
    }
    return out;
}

// Blank-separated hex as the record list writes it: every byte followed by one blank.
std::string listHex(const std::string& spaced) {
    // Rebuilding the text token by token evens out the spacing: "0F  01" becomes "0F 01 ", and an
    // empty field stays empty, which lets callers join fields without stray blanks.
    std::istringstream in(spaced);
    std::string token, out;
    while (in >> token) out += token + " ";
    return out;
}

// Frames where this decoder's walk differs from the corpus on purpose.
struct Difference {
    // The frame is named by its file name without extension. For such a frame, accepted and
    // records replace the corpus's verdict and record count, and the reason is printed when the
    // check fails.
    std::string_view frame;
    bool accepted;
    int records;
    std::string_view reason;
};

constexpr std::array kDifferences{
    Difference{"libmbus-too_many_dife", true, 3,
               "an 11-byte DIFE chain is walked like any other; the source gives up after 10"},
    Difference{"libmbus-too_many_vife", true, 3,
               "an 11-byte VIFE chain is walked like any other; the source gives up after 10"},
    Difference{"libmbus-invalid_length2", true, 1,
               "the CI byte is not tested: a short CI 0x73 frame is read in the CI 0x72 layout"},
};

// The pointer refers to the constant table and stays valid. Null means that the corpus's own
// expectations apply.
const Difference* differenceFor(std::string_view frame) {
    for (const auto& d : kDifferences)
        if (d.frame == frame) return &d;
    return nullptr;
}

// One corpus entry: summary is its element in index.json, used to select frames, and expected is
// the decoding it is compared with. The bytes are nullopt when the frame file is not made of hex
// pairs, so tests look at that before they dereference.
struct Frame {
    std::string name;
    json_lite::Value summary;
    json_lite::Value expected;
    std::optional<common::Bytes> bytes;
};

// Fixture that loads the corpus once and shares it with its tests, which only read it. GoogleTest
// calls SetUpTestSuite before the first test and SetUp before each one, so the choice between
// skipping and failing is made again for every test from the same vector.
class Corpus : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Allocated before the check for index.json, because SetUp dereferences the pointer even
        // when the corpus is absent. An empty vector is the sign for that.
        frames_ = new std::vector<Frame>;
        const fs::path dir = corpusDir();
        if (!fs::exists(dir / "index.json")) return;
        const json_lite::Value index = json_lite::parse(readFile(dir / "index.json"));
        for (const auto& entry : index.items) {
            Frame f;
            // The stem is the key that differenceFor searches for, so the names in kDifferences
            // carry no folder or extension.
            f.name = fs::path(entry["frame"].str()).stem().string();
            f.summary = entry;
            f.expected = json_lite::parse(readFile(dir / "frames" / entry["expected"].str()));
            f.bytes = frameBytes(readFile(dir / "frames" / entry["frame"].str()));
            frames_->push_back(std::move(f));
        }
    }
    static void TearDownTestSuite() {
        delete frames_;
        frames_ = nullptr;
    }
    void SetUp() override {
        if (!frames_->empty()) return;
        const char* ci = std::getenv("CI");
        // FAIL returns from SetUp, so the skip below is not reached, and a fatal failure here also
        // keeps the test body from running.
        if (ci && std::string_view(ci) == "true") FAIL() << "CI=true but there is no corpus at " << corpusDir();
        GTEST_SKIP() << "no corpus at " << corpusDir() << " (set TOVIKSET_CORPUS to its folder)";
    }

    // Requires f.bytes to hold a value; the tests check that before they call.
    static DecodedTelegram decode(const Frame& f, common::LineLog& log) {
        return decodeTelegram(*f.bytes, DecodeOptions{}, log);
    }

    static std::vector<Frame>* frames_;
};

std::vector<Frame>* Corpus::frames_ = nullptr;

TEST_F(Corpus, EveryFrameDecodesAndIsLogged) {
    for (const Frame& f : *frames_) {
        // Text that is not hex bytes is acceptable only when the index marks the frame as
        // malformed. Other malformed frames go through the decoder like the rest.
        if (!f.bytes) {
            EXPECT_TRUE(f.summary["malformed"].boolean) << f.name << " is not hex bytes";
            continue;
        }
        common::LineLog log;
        const DecodedTelegram t = decode(f, log);
        ASSERT_FALSE(log.lines.empty()) << f.name;
        EXPECT_EQ(log.lines[0], "Respond: " + common::hexLine(*f.bytes)) << f.name;
        // A decoder that stopped before the header must not hand out records.
        if (!t.headerRead) {
            EXPECT_TRUE(t.records.empty()) << f.name;
        }
    }
}

TEST_F(Corpus, DataFramesAgreeWithTheExpectedDecoding) {
    int checked = 0;
    for (const Frame& f : *frames_) {
        // Only well-formed data frames with CI 72 have the fixed header whose fields are compared
        // below.
        if (f.summary["kind"].text != "data" || f.summary["ci"].text != "72" ||
            f.summary["malformed"].boolean)
            continue;
        ASSERT_TRUE(f.bytes) << f.name;
        const json_lite::Value& e = f.expected;
        common::LineLog log;
        const DecodedTelegram t = decode(f, log);
        ++checked;
        ASSERT_TRUE(t.ok) << f.name;
        // The single line is the "Respond: " echo, so a second one would mean the decoder
        // complained about a sound frame.
        EXPECT_EQ(log.lines.size(), 1u) << f.name;
        EXPECT_EQ(t.row.id, e["id"].str()) << f.name;
        EXPECT_EQ(t.row.manufacturer, e["manufacturer"].str()) << f.name;
        EXPECT_EQ(t.version, e["version"].integer()) << f.name;
        EXPECT_EQ(t.mediumCode, e["medium"].integer()) << f.name;
        EXPECT_EQ(t.accessNumber, e["access"].integer()) << f.name;
        EXPECT_EQ(t.status, e["status"].integer()) << f.name;
        EXPECT_EQ(t.row.address, std::to_string(e["link"]["A"].integer())) << f.name;

        const auto& records = e["records"].items;
        const Difference* d = differenceFor(f.name);
        // The comparison stops here on a wrong count, since records paired by index would then
        // produce misleading failures. For a listed difference the count comes from the table.
        ASSERT_EQ(t.records.size(), d ? std::size_t(d->records) : records.size()) << f.name;
        // Both sizes bound the loop because a listed difference may have fewer or more records
        // than the corpus.
        for (std::size_t i = 0; i < records.size() && i < t.records.size(); ++i) {
            const json_lite::Value& r = records[i];
            const RecordEntry& mine = t.records[i];
            const std::string at = f.name + " record " + std::to_string(i + 1);
            // Record numbers are shown as text and start at 1, while the index starts at 0.
            EXPECT_EQ(mine.number, std::to_string(i + 1)) << at;
            const std::string dif = r["dif_hex"].str();
            // After DIF 0F or 1F comes manufacturer-specific data without a VIF. The value is
            // therefore the raw bytes, and the DIF and VIF checks below do not apply.
            if (dif == "0F" || dif == "1F") {
                EXPECT_EQ(mine.value, listHex(r["raw_data_hex"].str())) << at;
                EXPECT_EQ(mine.quantity, "Manf. secific") << at;
                continue;
            }
            EXPECT_EQ(mine.dif, listHex(dif + " " + r["dife_hex"].str())) << at;
            EXPECT_EQ(mine.vif, r["vif_hex"].str()) << at;
            // Plain-text VIFs: the length byte and the text come before the VIFEs.
            std::string vife;
            if (r.has("vif_text_hex")) {
                const std::string text = listHex(r["vif_text_hex"].str());
                // Each byte takes three characters in the list form, so "48 52 25 " has 9
                // characters and gives the length byte 03, making the text part "03 48 52 25 ".
                vife = common::hexByte(static_cast<std::uint8_t>(text.size() / 3)) + " " + text;
            }
            EXPECT_EQ(mine.vife, vife + listHex(r["vife_hex"].str())) << at;
        }
        // DIF 1F as the last record announces that more records follow in another telegram; 0F
        // does not.
        const bool more = !records.empty() && records.back()["dif_hex"].text == "1F";
        EXPECT_EQ(t.moreRecords, more) << f.name;
    }
    // Guards against a test that passes because the filter above let hardly any frame through.
    EXPECT_GT(checked, 100);
}

// Our unit against the base unit the reference decoder scales to, and the factor between them.
struct UnitPair {
    std::string_view mine;
    std::string_view quantity;  // "" for any
    std::string_view theirs;
    double factor;
};

constexpr std::array kUnitPairs{
    UnitPair{"kWh", "", "Wh", 1e3},
    UnitPair{"kJ", "", "J", 1e3},
    UnitPair{"MJ", "", "J", 1e6},
    UnitPair{"GJ", "", "J", 1e9},
    UnitPair{"m3", "", "m^3", 1},
    UnitPair{"W", "", "W", 1},
    UnitPair{"kW", "", "W", 1e3},
    UnitPair{"l/h", "Debit", "m^3/h", 1e-3},
    UnitPair{"deg. C", "", "\u00B0C", 1},
    UnitPair{"deg. K", "", "K", 1},
    UnitPair{"On Time", "seconds", "s", 1},
    UnitPair{"On Time", "minutes", "s", 60},
    UnitPair{"On Time", "hours", "s", 3600},
    UnitPair{"On Time", "days", "s", 86400},
    UnitPair{"Operating Time", "seconds", "s", 1},
    UnitPair{"Operating Time", "minutes", "s", 60},
    UnitPair{"Operating Time", "hours", "s", 3600},
    UnitPair{"Operating Time", "days", "s", 86400},
    UnitPair{"Average duration", "", "s", 1},
    UnitPair{"Actuality Duration", "", "s", 1},
    UnitPair{"N/A", "", "Units for H.C.A.", 1},
};

// The reference's scaled value of record i: the frame's own source first, else the reference
// decoder the corpus builder ran; null when neither gives one.
const json_lite::Value& referenceValue(const json_lite::Value& expected, std::size_t i) {
    // The index must lie within the expected records, since it is not checked here. The result
    // refers into the given tree or to a static null value, so the tree has to outlive it.
    const json_lite::Value& own = expected["records"].items[i]["normalized"];
    if (!own.isNull()) return own;
    const auto& ref = expected["libmbus_reference"]["records"].items;
    static const json_lite::Value none;
    return i < ref.size() ? ref[i]["normalized"] : none;
}


TEST_F(Corpus, RecordsCarryTheReferenceScaledValueAndUnit) {
    int compared = 0;
    for (const Frame& f : *frames_) {
        if (f.summary["kind"].text != "data" || f.summary["ci"].text != "72" || f.summary["malformed"].boolean)
            continue;
        ASSERT_TRUE(f.bytes) << f.name;
        const auto& expected = f.expected["records"].items;
        // The last two bytes, checksum and stop, are cut off so that they are not read as a
        // record. The span still begins at the start of the frame, which makes the record offsets
        // comparable with those of the corpus.
        RecordReader reader(std::span(*f.bytes).first(f.bytes->size() - 2), kRecordsOffset);
        std::size_t i = 0;
        while (const auto rec = reader.next()) {
            // Fillers have no entry in the expected list, so they are passed over without
            // advancing i.
            if (rec->kind == Record::Kind::IdleFiller) continue;
            ASSERT_LT(i, expected.size()) << f.name;
            const json_lite::Value& e = expected[i];
            const std::string at = f.name + " record " + std::to_string(i);
            EXPECT_EQ(rec->offset, std::size_t(e["offset"].integer())) << at;
            if (rec->kind == Record::Kind::Data) {
                EXPECT_EQ(rec->function, e["function_code"].integer()) << at;
                // Read from the double instead of through integer(), because a storage number can
                // exceed the range of int.
                EXPECT_EQ(rec->storage, std::uint64_t(e["storage"].number)) << at;
                EXPECT_EQ(rec->tariff, std::uint32_t(e["tariff"].integer())) << at;
                EXPECT_EQ(rec->subunit, std::uint32_t(e["device"].integer())) << at;
            }
            const json_lite::Value& ref = referenceValue(f.expected, i);
            // Advanced before the exits below, so that a record without a comparable value still
            // uses up its place and later records stay paired.
            ++i;
            if (rec->kind != Record::Kind::Data || !rec->value.hasNumber() || ref.isNull()) continue;
            const std::string theirUnit = ref["unit"].text;
            if (theirUnit.empty() || theirUnit == "-") continue;  // identifiers, dates: not a scaled number
            const std::string unit = rec->vifRow.unitText();
            const UnitPair* pair = nullptr;
            // The unit text has to match, and the quantity too where the table names one. Without
            // a match the pair stays null, and the numbered units get their chance next.
            for (const auto& p : kUnitPairs)
                if (p.mine == unit && (p.quantity.empty() || p.quantity == rec->vifRow.quantity)) pair = &p;
            double factor = pair ? pair->factor : 0;
            std::string_view pairUnit = pair ? pair->theirs : std::string_view();
            if (!pair && rec->vifRow.numberedUnit) {  // "Volts, 10^-3", "Ampers, 10^-12"
                // The unit number is a power of ten: for "Volts, 10^-3" the factor is 0.001, so
                // 5000 becomes 5 V.
                factor = std::pow(10.0, rec->vifRow.unitNumber);
                pairUnit = rec->vifRow.unit.starts_with("Volts") ? "V" : "A";
            }
            // Units this decoder does not know ("VIF not supported", "Reserved") carry no scale.
            if (pairUnit.empty()) continue;
            // The corpus keeps the scaled value as a JSON string, hence the conversion from text.
            const double want = std::strtod(ref["value"].text.c_str(), nullptr);
            double mine = rec->value.number() * factor;
            // 8-, 16- and 24-bit integers are unsigned here; the reference reads them signed.
            if (rec->coding->kind == Coding::Unsigned && want < 0)
                mine -= std::ldexp(1.0, 8 * rec->coding->length) * factor * std::pow(10.0, rec->value.exponent);
            // The reference names FB 08/09 (GJ) "Reserved" but scales it: only its value counts then.
            const bool unitNamed = theirUnit != "Reserved";
            // The tolerance grows with the value but never drops to zero: it is 2e-6 for an
            // expected 0 and about 0.001 for 1000.
            if ((unitNamed && pairUnit != theirUnit) || std::fabs(mine - want) > 1e-6 * std::max(1.0, std::fabs(want)) + 1e-6)
                ADD_FAILURE() << at << ": " << rec->value.number() << " " << unit << " (" << rec->vifRow.quantity
                              << ") is " << mine << " " << pairUnit << ", the reference has " << want << " "
                              << theirUnit;
            ++compared;
        }
        // Catches a reader that stops early, which the assertion inside the loop cannot see.
        EXPECT_EQ(i, expected.size()) << f.name;
    }
    // Puts the number of compared values into the test report, and the limit below keeps the test
    // from passing on a handful of them.
    RecordProperty("compared", compared);
    EXPECT_GT(compared, 500);
}

TEST_F(Corpus, BrokenFramesAreRejectedOrCutShort) {
    for (const Frame& f : *frames_) {
        // Frames that are not hex bytes have nothing to decode; the first test covers them.
        if (!f.summary["malformed"].boolean || !f.bytes) continue;
        const json_lite::Value& e = f.expected;
        common::LineLog log;
        const DecodedTelegram t = decode(f, log);
        // Listed differences come first, because for them the corpus's verdict does not apply.
        if (const Difference* d = differenceFor(f.name)) {
            EXPECT_EQ(t.ok, d->accepted) << f.name << ": " << d->reason;
            EXPECT_EQ(t.records.size(), std::size_t(d->records)) << f.name << ": " << d->reason;
        } else if (e.has("records_before_error")) {
            // The link layer is sound; the walk ends at the record that does not fit.
            EXPECT_TRUE(t.ok) << f.name;
            EXPECT_EQ(t.records.size(), std::size_t(e["records_before_error"].integer())) << f.name;
        } else {
            EXPECT_FALSE(t.ok) << f.name << ": " << e["why"].text;
            EXPECT_FALSE(t.headerRead) << f.name;
            // Under 8 bytes the "Respond: " line is all there is.
            if (f.bytes->size() >= 8) {
                EXPECT_GE(log.lines.size(), 2u) << f.name << " was rejected without a reason";
            }
        }
    }
}

TEST_F(Corpus, FramesWithoutMeterDataAreNotTakenForMeters) {
    for (const Frame& f : *frames_) {
        if (f.summary["kind"].text != "not-data" || !f.bytes) continue;
        common::LineLog log;
        const DecodedTelegram t = decode(f, log);
        // Application errors and SND_UD frames are too short for a fixed header; the one long
        // SND_UD is read in the CI 0x72 layout like any reply.
        if (f.bytes->size() < kFixedHeaderEnd) {
            // Two log lines are expected here: the echo of the frame and the reason for the
            // refusal.
            EXPECT_FALSE(t.ok) << f.name;
            EXPECT_EQ(log.lines.size(), 2u) << f.name;
        }
    }
}

}  // namespace
}  // namespace mbus
