#pragma once
// The database's tables as steps from each schema version to the next. A database of version N
// (PRAGMA user_version; 0 for a new file) is brought up to date by the steps N, N + 1, ... in one
// transaction; a database of a higher version than kSchemaVersion was written by a newer program
// and is not touched.
#include <array>
#include <string_view>

namespace history {

// Step i takes a database of version i to version i + 1.
inline constexpr std::array<std::string_view, 2> kSchemaSteps{
    // 0 -> 1: one row per reading and one per decoded record of it.
    R"sql(
CREATE TABLE readings (
    id INTEGER PRIMARY KEY,
    meter TEXT NOT NULL,
    manufacturer TEXT NOT NULL,
    medium TEXT NOT NULL,
    time_ms INTEGER NOT NULL,
    value TEXT NOT NULL,
    unit TEXT NOT NULL,
    status TEXT NOT NULL,
    number REAL,
    link TEXT NOT NULL,
    address INTEGER NOT NULL
);
CREATE INDEX readings_meter_time ON readings (meter, time_ms);
CREATE TABLE records (
    reading INTEGER NOT NULL,
    position INTEGER NOT NULL,
    function INTEGER NOT NULL,
    storage INTEGER NOT NULL,
    tariff INTEGER NOT NULL,
    subunit INTEGER NOT NULL,
    unit TEXT NOT NULL,
    quantity TEXT NOT NULL,
    number REAL,
    text TEXT NOT NULL,
    PRIMARY KEY (reading, position)
) WITHOUT ROWID;
)sql",
    // 1 -> 2: per-meter summaries and series, so that the list of meters, a meter's series and a
    // series' numbers over time are index look-ups rather than passes over every reading.
    R"sql(
CREATE TABLE meters (
    meter TEXT PRIMARY KEY,
    manufacturer TEXT NOT NULL,
    medium TEXT NOT NULL,
    readings INTEGER NOT NULL,
    last_ms INTEGER NOT NULL
) WITHOUT ROWID;
-- With a single max() the other columns come from the row holding it: the last reading's.
INSERT INTO meters (meter, manufacturer, medium, readings, last_ms)
    SELECT meter, manufacturer, medium, count(*), max(time_ms) FROM readings GROUP BY meter;
CREATE TABLE series (
    id INTEGER PRIMARY KEY,
    meter TEXT NOT NULL,
    function INTEGER NOT NULL,
    storage INTEGER NOT NULL,
    tariff INTEGER NOT NULL,
    subunit INTEGER NOT NULL,
    unit TEXT NOT NULL,
    quantity TEXT NOT NULL,
    occurrence INTEGER NOT NULL,
    has_number INTEGER NOT NULL,
    UNIQUE (meter, function, storage, tariff, subunit, unit, quantity, occurrence)
);
-- A reading's records of equal fields are told apart by their order.
CREATE TEMP TABLE numbered AS
    SELECT c.reading, c.position, c.function, c.storage, c.tariff, c.subunit, c.unit, c.quantity, c.number,
        c.text, g.meter, g.time_ms, row_number() OVER (PARTITION BY c.reading, c.function, c.storage, c.tariff,
            c.subunit, c.unit, c.quantity ORDER BY c.position) - 1 AS occurrence
    FROM records c JOIN readings g ON g.id = c.reading;
INSERT INTO series (meter, function, storage, tariff, subunit, unit, quantity, occurrence, has_number)
    SELECT meter, function, storage, tariff, subunit, unit, quantity, occurrence, max(number IS NOT NULL)
    FROM numbered GROUP BY meter, function, storage, tariff, subunit, unit, quantity, occurrence
    ORDER BY min(reading), min(position);
CREATE TABLE records_by_series (
    reading INTEGER NOT NULL,
    position INTEGER NOT NULL,
    series INTEGER NOT NULL,
    time_ms INTEGER NOT NULL,
    number REAL,
    text TEXT NOT NULL,
    PRIMARY KEY (reading, position)
) WITHOUT ROWID;
INSERT INTO records_by_series (reading, position, series, time_ms, number, text)
    SELECT n.reading, n.position, s.id, n.time_ms, n.number, n.text
    FROM numbered n JOIN series s ON s.meter = n.meter AND s.function = n.function AND s.storage = n.storage
        AND s.tariff = n.tariff AND s.subunit = n.subunit AND s.unit = n.unit AND s.quantity = n.quantity
        AND s.occurrence = n.occurrence;
DROP TABLE numbered;
DROP TABLE records;
ALTER TABLE records_by_series RENAME TO records;
CREATE INDEX records_series_time ON records (series, time_ms, number);
DROP INDEX readings_meter_time;
-- Pages in (time, id) order and the Value's numbers over time, from the index alone.
CREATE INDEX readings_meter_time ON readings (meter, time_ms, id, number);
CREATE INDEX readings_time ON readings (time_ms);
)sql",
};

inline constexpr int kSchemaVersion = static_cast<int>(kSchemaSteps.size());

}  // namespace history
