// The "Get Readings" page on screen: the chosen meter's plot with its unit on the value axis, and
// its readings in the table, from the program's own readings.sqlite.
#include <gtest/gtest.h>

#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QLineSeries>
#include <QTableView>
#include <QTemporaryDir>
#include <QValueAxis>
#include <filesystem>

#include "access/accounts_file.h"
#include "access/login.h"
#include "app/application.h"
#include "app/history_model.h"
#include "app/main_window.h"
#include "gui/chart_view.h"
#include "gui/platform_qt.h"
#include "gui/program_folder.h"
#include "gui/qt_test_app.h"
#include "gui/views.h"
#include "history/history.h"

namespace {

// Runs the whole program on the Qt platform over a temporary folder and checks what the readings
// page draws. The test stores three hourly readings through a database handle of its own, logs in
// through the login model, selects the page's tab, and then examines the widgets bound to the
// page's controls. A flush between the steps on the models and the look at the widgets delivers
// the queued events. The fixture's members depend on one another in declaration order, from the
// folder through the platform and application to the views.
class HistoryPageGuiTest : public testing_qt::WithApp, public ::testing::Test {
protected:
    // Declared first and so destroyed last: the folder outlives the application and platform that
    // work in it.
    QTemporaryDir folder;
    std::string programFolder =
        testing_qt::programFolderWith(folder, {"admin", "pass1", "Administrator", true, true, true});
    gui::QtPlatform platform{{.programFolder = programFolder, .programName = "tovikset"}};
    app::Application application{platform};
    gui::Views views{application.desktop(), &platform.qtDialogs()};
};

TEST_F(HistoryPageGuiTest, TheChartShowsTheUnitOnItsAxisAndTheTableTheMetersReadings) {
    // Three readings of one meter, beside the program's own writer.
    {
        // The path comes from the page itself, so test and page share one file; the handle leaves
        // scope before the login.
        auto db = history::Database::open(application.mainWindow().historyPage().databasePath(),
                                          [](const std::string&) {});
        ASSERT_NE(db, nullptr);
        std::vector<history::Reading> readings;
        // The readings fall three, two and one hours before now, so none lies in the future.
        const std::int64_t start = platform.clock().utcMs() - 3 * 3'600'000;
        for (int i = 0; i < 3; ++i)
            readings.push_back({.id = "12345678",
                                .manufacturer = "SIM",
                                .medium = "Water",
                                .timeMs = start + i * 3'600'000,
                                .value = std::to_string(i + 3) + ".5",
                                .unit = "m^3",
                                .status = "00",
                                .number = i + 3.5,
                                .link = "COM1",
                                .address = 1});
        ASSERT_TRUE(db->store(readings));
    }
    testing_qt::flush();
    application.login().Edit_username.setText("admin");
    application.login().Edit_pass.setText("pass1");
    application.login().Butt_enter.userClick();
    auto& form = application.mainWindow().form();
    form.TabSheet4.userSelect();
    testing_qt::flush();
    gui::FormView* main = views.view("Form11");
    ASSERT_TRUE(main->window()->isVisible());

    auto* chart = dynamic_cast<gui::ChartView*>(main->bound("Chart_history"));
    ASSERT_NE(chart, nullptr);
    EXPECT_TRUE(chart->isVisible());
    EXPECT_EQ(chart->valueAxis()->titleText(), "m^3");
    ASSERT_EQ(chart->line()->count(), 3);
    EXPECT_DOUBLE_EQ(chart->line()->at(2).y(), 5.5);

    auto* meters = qobject_cast<QTableView*>(main->bound("Grid_history_meters"));
    auto* readings = qobject_cast<QTableView*>(main->bound("Grid_history_readings"));
    ASSERT_NE(meters, nullptr);
    ASSERT_NE(readings, nullptr);
    // The test selects no meter, so a current row of 0 means the page chose the first one itself.
    EXPECT_EQ(meters->model()->index(0, app::kMeterColId).data().toString(), "12345678");
    EXPECT_EQ(meters->currentIndex().row(), 0);
    ASSERT_EQ(readings->model()->rowCount(), 3);
    EXPECT_EQ(readings->model()->headerData(app::kReadingColValue, Qt::Horizontal).toString(), "Value");
    // The table runs newest first: row 0 holds the last reading stored, which is point 2 in the
    // chart.
    EXPECT_EQ(readings->model()->index(0, app::kReadingColValue).data().toString(), "5.5");
    EXPECT_EQ(readings->model()->index(2, app::kReadingColUnit).data().toString(), "m^3");
    readings->grab();

    // The time axis is labelled although the page was hidden while the chart got its points.
    chart->grab();
    QStringList labels;
    // The scene also holds titles and value labels; the filter below keeps only texts that begin
    // like "14:30", so "m^3" does not count.
    for (QGraphicsItem* item : chart->scene()->items())
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible())
            labels << text->toPlainText();
    EXPECT_GE(labels.filter(QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d"))).size(), 2)
        << labels.join(QLatin1Char('|')).toStdString();
}

}  // namespace
