// The writer's thread: writers side by side lose nothing, a full disk and a file locked for long
// give one line and keep the readings until they can be stored, retention.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "history/history_fixture.h"

namespace history::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Readings go in through Writer objects on a database file, are pushed out with flush, and are
// then counted or read back over other connections, while the lines the writers report are
// collected and compared. FullDisk supplies the disk failure: it registers a second SQLite VFS
// that forwards to the default one, and a writer opts into it by name. The `full` switch belongs
// to the whole process, so the fixture clears it after each test. A second connection that holds
// the write lock plays the other program.
constexpr std::int64_t kT0 = 1'798'156'800'000;  // 2026-12-25
constexpr std::int64_t kDay = 86'400'000;

// The default VFS with writes that fail as on a full disk while `full` is set.
class FullDisk {
public:
    static constexpr const char* kName = "tovikset-test-full-disk";
    // Atomic because the test thread switches it while a writer may be inside xWrite on another
    // thread.
    static inline std::atomic<bool> full{false};

    static void install() {
        // The static local runs the registration once per process, and later calls only check its
        // remembered result. The copy of the default VFS keeps its methods except xOpen, so
        // deleting files, checking paths and the like work as usual.
        static const bool done = [] {
            real_ = sqlite3_vfs_find(nullptr);
            vfs_ = *real_;
            vfs_.zName = kName;
            vfs_.pNext = nullptr;
            // SQLite allocates szOsFile bytes for each handle it passes to xOpen. The sum leaves
            // room for File with the real VFS's own handle directly behind it; with less, the real
            // open would write past the end of the block.
            vfs_.szOsFile = static_cast<int>(sizeof(File)) + real_->szOsFile;
            vfs_.xOpen = open;
            // The 0 registers it without making it the default, so only connections that name
            // kName can meet the simulated full disk.
            return sqlite3_vfs_register(&vfs_, 0) == SQLITE_OK;
        }();
        ASSERT_TRUE(done);
    }

private:
    // base must stay the first member: SQLite knows the handle only as a sqlite3_file, and the
    // casts between the two types rely on the same address.
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
    };
    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
    static const sqlite3_io_methods& io(sqlite3_file* f) { return *real(f)->pMethods; }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
        File* file = reinterpret_cast<File*>(f);
        file->real = reinterpret_cast<sqlite3_file*>(file + 1);
        // SQLite calls xClose after xOpen, even a failed one, if pMethods is set. It therefore
        // starts as null and is filled in only when the real handle has methods to forward to.
        file->base.pMethods = nullptr;
        const int rc = real_->xOpen(real_, name, file->real, flags, outFlags);
        if (file->real->pMethods) {
            // One wrapped table per table of the real files (the main file's, the journals').
            static std::mutex mutex;
            static std::map<const sqlite3_io_methods*, sqlite3_io_methods> wrapped;
            // Several connections may open files at the same time from different threads, and they
            // share this map. Its nodes do not move when others are added, so the pointer handed
            // to SQLite stays valid.
            std::lock_guard lock(mutex);
            auto it = wrapped.try_emplace(file->real->pMethods, wrap(*file->real->pMethods)).first;
            file->base.pMethods = &it->second;
        }
        return rc;
    }
    static sqlite3_io_methods wrap(const sqlite3_io_methods& r) {
        sqlite3_io_methods m{};
        // SQLite looks at the version before it uses the shared memory methods (2) or xFetch and
        // xUnfetch (3). Copying it keeps the forwarding lambdas from being called for a real table
        // too old to have them.
        m.iVersion = r.iVersion;
        m.xClose = [](sqlite3_file* f) { return io(f).xClose(real(f)); };
        m.xRead = [](sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
            return io(f).xRead(real(f), b, n, o);
        };
        m.xWrite = [](sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
            // The write is refused before it reaches the real file, so nothing of it is stored.
            // Reads, locks and syncs still pass, which leaves the rows committed earlier readable.
            return full ? SQLITE_FULL : io(f).xWrite(real(f), b, n, o);
        };
        m.xTruncate = [](sqlite3_file* f, sqlite3_int64 s) { return io(f).xTruncate(real(f), s); };
        m.xSync = [](sqlite3_file* f, int flags) { return io(f).xSync(real(f), flags); };
        m.xFileSize = [](sqlite3_file* f, sqlite3_int64* s) { return io(f).xFileSize(real(f), s); };
        m.xLock = [](sqlite3_file* f, int l) { return io(f).xLock(real(f), l); };
        m.xUnlock = [](sqlite3_file* f, int l) { return io(f).xUnlock(real(f), l); };
        m.xCheckReservedLock = [](sqlite3_file* f, int* out) {
            return io(f).xCheckReservedLock(real(f), out);
        };
        m.xFileControl = [](sqlite3_file* f, int op, void* arg) {
            return io(f).xFileControl(real(f), op, arg);
        };
        m.xSectorSize = [](sqlite3_file* f) { return io(f).xSectorSize(real(f)); };
        m.xDeviceCharacteristics = [](sqlite3_file* f) { return io(f).xDeviceCharacteristics(real(f)); };
        m.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** p) {
            return io(f).xShmMap(real(f), page, size, extend, p);
        };
        m.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
            return io(f).xShmLock(real(f), offset, n, flags);
        };
        m.xShmBarrier = [](sqlite3_file* f) { io(f).xShmBarrier(real(f)); };
        m.xShmUnmap = [](sqlite3_file* f, int del) { return io(f).xShmUnmap(real(f), del); };
        m.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
            return io(f).xFetch(real(f), o, n, p);
        };
        m.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) { return io(f).xUnfetch(real(f), o, p); };
        return m;
    }

    static inline sqlite3_vfs* real_ = nullptr;
    static inline sqlite3_vfs vfs_{};
};

class WriterTest : public HistoryTest {
protected:
    // Also runs after a failed ASSERT has left a test early, so a disk still marked as full cannot
    // spoil the next test.
    void TearDown() override { FullDisk::full = false; }
    std::int64_t stored() { return RawDb(path).number("SELECT count(*) FROM readings"); }
};

// Two writers with their own connections, each fed by its own thread, and a reader between them.
TEST_F(WriterTest, TwoWritersAtOnceLoseNothing) {
    constexpr int kEach = 3000;
    {
        Writer first(path, collect());
        Writer second(path, collect());
        std::atomic<bool> done{false};
        std::thread reader([&] {
            auto db = Database::open(path, collect());
            while (db && !done) db->meters();
        });
        std::thread a([&] {
            for (int i = 0; i < kEach; ++i) first.add(reading("A", kT0 + i, i));
        });
        std::thread b([&] {
            for (int i = 0; i < kEach; ++i) {
                second.add(reading("B", kT0 + i, i));
                // Flushes at 0, 500 and so on up to 2500, six times, so that this writer is made
                // to store in the middle of the other one's stream and not just at the end.
                if (i % 500 == 0) second.flush();
            }
        });
        a.join();
        b.join();
        first.flush();
        second.flush();
        // Set only after both final flushes, so the reader keeps querying while the last batches
        // are written.
        done = true;
        reader.join();
    }
    // The message is evaluated only when the check fails, so [0] is not reached on an empty list.
    EXPECT_TRUE(reported().empty()) << reported()[0];
    auto db = open();
    ASSERT_TRUE(db);
    for (const char* id : {"A", "B"}) {
        EXPECT_EQ(db->readingCount(id), kEach);
        std::set<double> numbers;
        db->forEachSince(id, std::numeric_limits<std::int64_t>::min(), [&](const Reading& r) {
            // Each reading carries its own index as its number. 3000 rows with 3000 different
            // numbers mean that none was lost and none stored twice; the row count alone could
            // hide one of each.
            numbers.insert(*r.number);
            EXPECT_EQ(r.records.size(), 1u);
        });
        EXPECT_EQ(numbers.size(), static_cast<std::size_t>(kEach));
    }
}

// The disk fills up: one line however many readings wait; they are kept (up to the queue's
// bound, the rest counted) and stored when it has room again.
TEST_F(WriterTest, FullDiskGivesOneLineAndStoresWhenThereIsRoomAgain) {
    // Must come before the writer is made, since SQLite looks the VFS up by name when it opens the
    // file.
    FullDisk::install();
    Writer writer(path, collect(), {.busyTimeoutMs = 10000, .vfs = FullDisk::kName});
    writer.add(reading("1", kT0, 0));
    writer.flush();
    EXPECT_EQ(stored(), 1);

    FullDisk::full = true;
    for (int i = 1; i <= 5; ++i) {
        writer.add(reading("1", kT0 + i, i));
        // A flush after each reading makes every one of the five meet the full disk, yet a single
        // line is expected.
        writer.flush();
    }
    EXPECT_THAT(reported(),
                ElementsAre("Readings history: disk full, readings are not being stored (" + path + ")"));
    // More than the queue holds: the rest is dropped, said once.
    const int more = static_cast<int>(Writer::kQueueLimit) + 3;
    // Five readings already wait, so kQueueLimit + 8 now compete for the queue.
    for (int i = 0; i < more; ++i) writer.add(reading("2", kT0 + i, i));
    writer.flush();
    ASSERT_EQ(reported().size(), 2u);
    EXPECT_THAT(reported()[1], HasSubstr("readings are waiting to be stored; newer ones are dropped"));

    FullDisk::full = false;
    writer.flush();
    const std::int64_t kept = stored();
    // The exact count is left open between two bounds: at least a full queue survives, and at
    // least one of the 1 + 5 + more readings offered is missing.
    EXPECT_GE(kept, static_cast<std::int64_t>(Writer::kQueueLimit));
    EXPECT_LT(kept, 1 + 5 + more);
    ASSERT_EQ(reported().size(), 3u);
    // The dropped count must be whatever was offered less what is stored. If kQueueLimit + 1 rows
    // were kept of the kQueueLimit + 9 offered, the line has to say 8.
    EXPECT_EQ(reported()[2], "Readings history: readings are stored again (" + path + "); " +
                                 std::to_string(1 + 5 + more - kept) + " readings were dropped meanwhile");
    auto db = open();
    EXPECT_EQ(db->readingCount("1"), 6);  // all that waited before the queue was full
    writer.add(reading("1", kT0 + 9, 9));
    writer.flush();
    EXPECT_EQ(db->readingCount("1"), 7);
    // Storing normally after the recovery adds no further line.
    EXPECT_EQ(reported().size(), 3u);
}

// Another program holds the write lock beyond the busy timeout: one line, the readings stay
// queued and are stored once it lets go.
TEST_F(WriterTest, LockedFileKeepsTheBatchAndTriesAgain) {
    ASSERT_TRUE(open());
    RawDb other(path);
    // IMMEDIATE takes the write lock at once, without waiting for a first write, so the writer
    // finds the file locked from its first attempt.
    ASSERT_EQ(other.exec("BEGIN IMMEDIATE"), "");
    // The short timeout lets three flushes run into the lock without slowing the test.
    Writer writer(path, collect(), {.busyTimeoutMs = 50});
    for (int i = 0; i < 3; ++i) {
        writer.add(reading("1", kT0 + i, i));
        writer.flush();
    }
    EXPECT_THAT(reported(),
                ElementsAre("Readings history: " + path +
                            " is locked by another program for too long; readings are kept and stored "
                            "when it is free"));
    ASSERT_EQ(other.exec("COMMIT"), "");
    writer.flush();
    EXPECT_EQ(stored(), 3);
    EXPECT_THAT(reported().back(), HasSubstr("readings are stored again"));
}

TEST_F(WriterTest, RetentionRemovesOldReadingsAtOnce) {
    Writer writer(path, collect());
    // A fixed clock makes the ages exact, so readings one millisecond either side of the limit can
    // be told apart.
    writer.setClock([] { return kT0; });
    for (std::int64_t age : {10 * kDay, 3 * kDay, 2 * kDay + 1, 2 * kDay - 1, kDay, std::int64_t{0}})
        writer.add(reading("1", kT0 - age, static_cast<double>(age)));
    writer.setRetentionDays(0);  // for ever
    writer.flush();
    EXPECT_EQ(stored(), 6);
    writer.setRetentionDays(2);
    // No reading is added after the new limit is set: the flush alone must bring the removal
    // about.
    writer.flush();
    auto db = open();
    std::vector<std::int64_t> ages;
    db->forEachSince("1", std::numeric_limits<std::int64_t>::min(),
                     [&](const Reading& r) { ages.push_back(kT0 - r.timeMs); });
    // Rows come back oldest first, so the ages fall. The reading of two days and 1 ms is gone and
    // the one 1 ms short of two days remains.
    EXPECT_THAT(ages, ElementsAre(2 * kDay - 1, kDay, 0));
    EXPECT_TRUE(reported().empty());
}

// A file that cannot be opened: one line, the readings wait, and the end does not hang on them.
TEST_F(WriterTest, NoDatabaseGivesOneLineAndTheEndSaysWhatWasNotStored) {
    // The folder "none" is not created here, and SQLite creates a missing file but not a missing
    // folder.
    const std::string nowhere = (folder / "none" / kFileName).string();
    {
        Writer writer(nowhere, collect());
        for (int i = 0; i < 3; ++i) {
            writer.add(reading("1", kT0 + i, i));
            writer.flush();
        }
        ASSERT_EQ(reported().size(), 1u);
        EXPECT_THAT(reported()[0], HasSubstr(nowhere + " cannot be opened"));
    }
    // The second line comes from the writer's destruction at the end of the block above, so it can
    // be checked only out here.
    ASSERT_EQ(reported().size(), 2u);
    EXPECT_EQ(reported()[1],
              "Readings history: 3 readings could not be stored before the end (" + nowhere + ")");
}

}  // namespace
}  // namespace history::test
