// The Qt scheduler, clock, locale and printer on the real event loop, with short real waits.
#include "gui/platform_qt.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <mutex>
#include <thread>

#include "gui/qt_test_app.h"
#include "io/io_wait.h"

namespace {

using testing_io::waitFor;

// Checks the Qt implementations of the platform interfaces against real time, a real PDF file and
// a real child process. Scheduler callbacks run only while the test's own thread processes events,
// so the tests start something and then wait with waitFor, processEventsFor or qWait. Time limits
// are checked mostly from below, because a loaded machine may be late but must not be early. The
// shell test swaps PATH for the whole process and puts it back at its end.
class QtPlatformTest : public testing_qt::WithApp, public ::testing::Test {
protected:
};

TEST_F(QtPlatformTest, PostedWorkRunsOnTheUiThreadInPostingOrder) {
    gui::QtScheduler scheduler;
    std::vector<int> order;
    std::mutex lock;
    const auto uiThread = std::this_thread::get_id();
    // Combined with && in each callback, so a single run on a wrong thread keeps it false.
    bool allOnUiThread = true;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            scheduler.post([&, i] {
                std::lock_guard guard(lock);
                allOnUiThread = allOnUiThread && std::this_thread::get_id() == uiThread;
                order.push_back(i);
            });
    });
    // The UI thread is blocked here and processes no events, so the posted work piles up and is
    // run by the waitFor that follows.
    worker.join();
    ASSERT_TRUE(waitFor([&] { return order.size() == 100; }));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
    EXPECT_TRUE(allOnUiThread);
}

TEST_F(QtPlatformTest, TimersTickUntilStoppedEvenFromTheirOwnTick) {
    gui::QtScheduler scheduler;
    int ticks = 0;
    // Declared before the timer starts because the callback captures it by reference and needs the
    // value that startTimer returns.
    platform::Scheduler::TimerId id = 0;
    id = scheduler.startTimer(5, [&] {
        if (++ticks == 3) scheduler.stopTimer(id);
    });
    ASSERT_TRUE(waitFor([&] { return ticks >= 3; }));
    // Long enough for about eight more ticks of 5 ms, so a timer that survived being stopped in
    // its own tick would push the count past 3.
    scheduler.processEventsFor(40);
    EXPECT_EQ(ticks, 3);

    bool delayedRan = false;
    std::int64_t start = scheduler.elapsedMs();
    std::int64_t ranAt = 0;
    scheduler.postDelayed(20, [&] {
        delayedRan = true;
        ranAt = scheduler.elapsedMs();
    });
    ASSERT_TRUE(waitFor([&] { return delayedRan; }));
    // One millisecond less than the delay, as both readings are whole milliseconds and their
    // difference can come out one short.
    EXPECT_GE(ranAt - start, 19);
}

TEST_F(QtPlatformTest, ProcessEventsForWaitsWhileEventsRun) {
    gui::QtScheduler scheduler;
    bool ran = false;
    scheduler.post([&] { ran = true; });
    std::int64_t start = scheduler.elapsedMs();
    scheduler.processEventsFor(30);
    EXPECT_TRUE(ran);
    EXPECT_GE(scheduler.elapsedMs() - start, 30);
}

TEST_F(QtPlatformTest, LocaleFormatsAndClock) {
    gui::QtPlatform platform;
    platform::DateTime dt{.year = 2024, .month = 3, .day = 9, .hour = 13, .minute = 5, .second = 7};
    std::string time = platform.locale().longTime(dt);
    // Only the padded minutes and seconds are looked for, since the hour may be shown as 13 or as
    // 1 depending on the locale.
    EXPECT_NE(time.find("05"), std::string::npos) << time;
    EXPECT_NE(time.find("07"), std::string::npos) << time;
    // Zone names such as UTC or CET contain a T, while AM and PM do not.
    EXPECT_EQ(time.find_first_of("tT"), std::string::npos) << "no time zone in a time of day: " << time;
    // The 9 can come only from the day: neither 2024 nor month 3 contains one.
    EXPECT_NE(platform.locale().shortDate(dt).find('9'), std::string::npos);
    char point = platform.locale().decimalSeparator();
    EXPECT_TRUE(point == '.' || point == ',');
    platform::DateTime now = platform.clock().now();
    EXPECT_GE(now.year, 2024);
    EXPECT_GE(now.dayOfWeek, 1);
    EXPECT_LE(now.dayOfWeek, 7);
    EXPECT_EQ(platform.environment().programFolder().back(), '/');
    EXPECT_EQ(platform.environment().programName(), "tests_io");
}

TEST_F(QtPlatformTest, PrintsPagesIntoAPdfFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::string pdf = dir.filePath("log.pdf").toStdString();
    gui::QtPlatform platform({.pdfOutput = pdf});
    ASSERT_TRUE(platform.dialogs().printSetup());
    platform::Printer& printer = platform.printer();
    printer.beginDoc();
    EXPECT_GT(printer.pageWidth(), 210);
    EXPECT_GT(printer.pageHeight(), printer.pageWidth());
    int height = printer.textHeight("Print of log file ");
    EXPECT_GT(height, 0);
    printer.drawText(100, 100, "Print of log file ");
    EXPECT_GT(printer.textWidth("Respond: E5 "), printer.textWidth("E5 "));  // what a row holds is measured
    EXPECT_LT(printer.textWidth("Respond: E5 "), printer.pageWidth());
    printer.newPage();
    printer.drawText(100, 100 + 2 * height, "Respond: E5 ");
    printer.endDoc();
    // beginDoc opens the first page itself, so one newPage makes two.
    EXPECT_EQ(platform.qtPrinter().pagesPrinted(), 2);
    QFile file(QString::fromStdString(pdf));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));
    EXPECT_THROW(printer.drawText(0, 0, "after the end"), std::runtime_error);
}

// The desktop's opener is run and watched: its failure, or a missing file, reaches the caller.
TEST_F(QtPlatformTest, AShellThatCannotOpenADocumentSaysWhy) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString document = dir.filePath("manual.pdf");
    QFile(document).open(QIODevice::WriteOnly);
    // A stand-in for xdg-open that exits with the code in the file beside it.
    const QString opener = dir.filePath("xdg-open");
    {
        // The inner block closes the script before it is run; Linux refuses to execute a file that
        // is still open for writing.
        QFile script(opener);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nread code < \"${0%/*}/code\"\nexit $code\n");
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray path = qgetenv("PATH");
    // The opener is looked up by name, so replacing PATH outright keeps the desktop's real one
    // from being started.
    qputenv("PATH", dir.path().toLocal8Bit());
    gui::QtShell shell;
    struct Case {
        QString file;
        const char* code;
        std::string reason;  // empty: opened
    };
    const Case cases[] = {{document, "3", "no program that opens this kind of file is installed"},
                          {document, "0", ""},
                          {dir.filePath("missing.pdf"), "0", "the file does not exist"}};
    for (const auto& c : cases) {
        QFile code(dir.filePath("code"));
        ASSERT_TRUE(code.open(QIODevice::WriteOnly | QIODevice::Truncate));
        code.write(c.code);
        // Closing writes the buffered digit to disk before the opener reads it.
        code.close();
        std::vector<std::string> reasons;
        shell.openDocument(c.file.toStdString(), [&](const std::string& r) { reasons.push_back(r); });
        if (c.reason.empty()) {
            // The opener ends quickly; a failure would have been told by then.
            QTest::qWait(300);
            EXPECT_TRUE(reasons.empty()) << c.code;
        } else {
            ASSERT_TRUE(waitFor([&] { return !reasons.empty(); })) << c.code;
            EXPECT_EQ(reasons, std::vector<std::string>{c.reason});
        }
    }
    // The environment belongs to the process, so later tests would otherwise search the temporary
    // folder.
    qputenv("PATH", path);
}

}  // namespace
