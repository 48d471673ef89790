// Public M-Bus frames with independently decoded expectations (shared/corpus next to the source
// tree, or the folder named by TOVIKSET_CORPUS). Skipped when the folder is absent.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "common/bytes.h"
#include "json_lite.h"
#include "mbus/reply.h"

namespace mbus {
namespace {

namespace fs = std::filesystem;

fs::path corpusDir() {
    if (const char* env = std::getenv("TOVIKSET_CORPUS"); env && *env) return env;
    return fs::path(TOVIKSET_SOURCE_DIR) / ".." / "shared" / "corpus";
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Two-digit hex tokens separated by blanks; nullopt for anything else.
std::optional<common::Bytes> frameBytes(const std::string& text) {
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
    std::istringstream in(spaced);
    std::string token, out;
    while (in >> token) out += token + " ";
    return out;
}

// Frames where this decoder's walk differs from the corpus on purpose.
struct Difference {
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

const Difference* differenceFor(std::string_view frame) {
    for (const auto& d : kDifferences)
        if (d.frame == frame) return &d;
    return nullptr;
}

struct Frame {
    std::string name;
    json_lite::Value summary;
    json_lite::Value expected;
    std::optional<common::Bytes> bytes;
};

class Corpus : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        frames_ = new std::vector<Frame>;
        const fs::path dir = corpusDir();
        if (!fs::exists(dir / "index.json")) return;
        const json_lite::Value index = json_lite::parse(readFile(dir / "index.json"));
        for (const auto& entry : index.items) {
            Frame f;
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
        if (frames_->empty()) GTEST_SKIP() << "no corpus at " << corpusDir();
    }

    static DecodedTelegram decode(const Frame& f, common::LineLog& log) {
        return decodeTelegram(*f.bytes, DecodeOptions{}, log);
    }

    static std::vector<Frame>* frames_;
};

std::vector<Frame>* Corpus::frames_ = nullptr;

TEST_F(Corpus, EveryFrameDecodesAndIsLogged) {
    for (const Frame& f : *frames_) {
        if (!f.bytes) {
            EXPECT_TRUE(f.summary["malformed"].boolean) << f.name << " is not hex bytes";
            continue;
        }
        common::LineLog log;
        const DecodedTelegram t = decode(f, log);
        ASSERT_FALSE(log.lines.empty()) << f.name;
        EXPECT_EQ(log.lines[0], "Respond: " + common::hexLine(*f.bytes)) << f.name;
        if (!t.headerRead) {
            EXPECT_TRUE(t.records.empty()) << f.name;
        }
    }
}

TEST_F(Corpus, DataFramesAgreeWithTheExpectedDecoding) {
    int checked = 0;
    for (const Frame& f : *frames_) {
        if (f.summary["kind"].text != "data" || f.summary["ci"].text != "72" ||
            f.summary["malformed"].boolean)
            continue;
        ASSERT_TRUE(f.bytes) << f.name;
        const json_lite::Value& e = f.expected;
        common::LineLog log;
        const DecodedTelegram t = decode(f, log);
        ++checked;
        ASSERT_TRUE(t.ok) << f.name;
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
        ASSERT_EQ(t.records.size(), d ? std::size_t(d->records) : records.size()) << f.name;
        for (std::size_t i = 0; i < records.size() && i < t.records.size(); ++i) {
            const json_lite::Value& r = records[i];
            const RecordEntry& mine = t.records[i];
            const std::string at = f.name + " record " + std::to_string(i + 1);
            EXPECT_EQ(mine.number, std::to_string(i + 1)) << at;
            const std::string dif = r["dif_hex"].str();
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
                vife = common::hexByte(static_cast<std::uint8_t>(text.size() / 3)) + " " + text;
            }
            EXPECT_EQ(mine.vife, vife + listHex(r["vife_hex"].str())) << at;
        }
        const bool more = !records.empty() && records.back()["dif_hex"].text == "1F";
        EXPECT_EQ(t.moreRecords, more) << f.name;
    }
    EXPECT_GT(checked, 100);
}

TEST_F(Corpus, BrokenFramesAreRejectedOrCutShort) {
    for (const Frame& f : *frames_) {
        if (!f.summary["malformed"].boolean || !f.bytes) continue;
        const json_lite::Value& e = f.expected;
        common::LineLog log;
        const DecodedTelegram t = decode(f, log);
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
            EXPECT_FALSE(t.ok) << f.name;
            EXPECT_EQ(log.lines.size(), 2u) << f.name;
        }
    }
}

}  // namespace
}  // namespace mbus
