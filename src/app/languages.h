/*
 * Holds the interface texts in English and Italian as compile-time tables, with two functions that
 * choose from them. Captions are found by control name: the main window walks kMainCaptions and
 * sets the caption of each control it finds. Run-time texts are found by position, the Text
 * enumerator being the row number in kRuntimeTexts. For reports with a number, counted joins the
 * number to the singular or plural words of a CountedText.
 */
#pragma once
// The English and Italian texts of the main window and the settings dialog.
#include <array>
#include <string>
#include <string_view>

namespace app {

// What the first field holds depends on the table: a control's name for captions, a column number
// for headings, an enumerator's name for run-time texts. The views point at string literals, so a
// row may be copied freely.
struct CaptionRow {
    std::string_view control;
    std::string_view english;
    std::string_view italian;
};

// The position of a row decides its column: the main window writes row c into cell (c, 0) and does
// not read the number in the first field. A heading added in the middle therefore shifts those
// after it.
inline constexpr auto kMeterHeadings = std::to_array<CaptionRow>({
    {"0", "ID ", "ID "},
    {"1", "Addr. ", "Addr. "},
    {"2", "AES-128 key ", "AES-128 key "},
    {"3", "Mfr. ", "Produttore "},
    {"4", "Value ", "Valore "},
    {"5", "Unit ", "Unità "},
    {"6", "Medium ", "Consumo "},
    {"7", "Time ", "Ora "},
    {"8", "Date ", "Data "},
    {"9", "Status ", "Stato "},
    {"10", "Pulse ", "Pulse "},
    {"11", "Model ", "Model "},
});

// The wireless table's headings, in both languages.
inline constexpr std::array<std::string_view, 10> kWirelessHeadings{
    "ID ", "Addr. ", "MFR ", "Version ", "Device ", "Medium ", "Note ", "Auxiliary ID ", "Telegram ", "Time and Date "};

// A name the form does not have is passed over without a message, so a misspelt row shows only as
// a caption that stays unchanged. Rows that read the same in both languages are written at each
// switch like the others. The blanks around the group captions are part of the text.
inline constexpr auto kMainCaptions = std::to_array<CaptionRow>({
    {"Group_search", "   Search network   ", "   Scansione Rete   "},
    {"Label6", "By Primary address: ", "Per Ind. Primario "},
    {"Label7", "By Secondary address: ", "Per Ind. Secondario "},
    {"Butt_find_primary", "Find", "Trova"},
    {"Butt_find_id", "Find", "Trova"},
    {"Butt_find_all", "Find all", "Trova tutti"},
    {"Label8", "Resp. timeout", "Timeout risposte"},
    {"Group_advanced", "   Advanced Addressing options   ", "   Config. Avanzata   "},
    {"Butt_reset", "Reset Status", "Ripristina Stato"},
    {"Butt_set_address", "Set", "Imposta"},
    {"Butt_set_baud", "Set", "Imposta"},
    {"Butt_set_id", "Set", "Imposta"},
    {"Butt_set_medium", "Set", "Imposta"},
    {"Butt_set_unit", "Set", "Imposta"},
    {"Butt_set_pulse", "Set", "Imposta"},
    {"Label13", "Set baud to:", "Imp. velocità:"},
    {"Label12", "Set new ID to:", "Imposta ID:"},
    {"Label10", "Set pulse width:", "Imp. valore:"},
    {"Label33", "Set Primary Address to:", "Imposta Ind. Primario:"},
    {"Label34", "Set Medium to:", "Imposta Grandezza:"},
    {"Label35", "Set Unit to:", "Imposta Unità:"},
    {"Check_broadcast", "work on broadcast (0xFE)", "lavora in broadcast (0xFE)"},
    {"Butt_readall", "Read all meters", "Leggi tutti"},
    {"Butt_readonce", "Read selected", "Leggi selezionati"},
    {"Butt_clear_grid", "Clear table", "Cancella tabella"},
    {"Butt_load_data", "Load", "Carica"},
    {"Butt_save_data", "Export", "Salva / Esporta"},
    {"Butt_command_send", "Send", "Invia"},
    {"Label4", "Send custom command", "Invia custom string"},
    {"BitBtn7", "Print log", "Stampa log"},
    {"BitBtn6", "Save log", "Salva log"},
    {"BitBtn5", "Clear log", "Cancella log"},
    {"TabSheet1", "   M-bus devices   ", "   M-bus devices   "},
    {"File1", "File", "File"},
    {"Open1", "Open", "Apri"},
    {"Save1", "Save", "Salva"},
    {"Exit1", "Exit", "Esci"},
    {"ools1", "Tools", "Strumenti"},
    {"Users1", "Users", "Utenti"},
    {"Settings1", "Settings", "Impostazioni"},
    {"Language1", "Language", "Lingua"},
    {"Help2", "Help", "Aiuto"},
    {"About2", "About", "Info"},
    {"UserManual2", "User Manual", "Manuale Utente"},
    {"English1", "English", "English"},
    {"Italian1", "Italian", "Italian"},
    // The Tovik receiver's controls read the same in both languages.
    {"Group_tovik", "   Global Tovik information   ", "   Global Tovik information   "},
    {"Label_tovikID", "Enter RVN ID ", "Enter RVN ID "},
    {"Label_rvnAddress", "Primary address", "Primary address"},
    {"BitBtn52", "Read status of RVN", "Read status of RVN"},
    {"Label_tovikClock", "Date and time from the PC:", "Date and time from the PC:"},
    {"BitBtn53", "Set", "Set"},
    {"BitBtn51", "Get meters from Tovik memory", "Get meters from Tovik memory"},
    {"BitBtn54", "Send table with meters in Tovik", "Send table with meters in Tovik"},
    {"Check_tableAddress", "Use table addresses", "Use table addresses"},
    {"Label_autoAddress", "or  start from", "or  start from"},
    {"Group_tovikMeter", "   Tovik single meter settings   ", "   Tovik single meter settings   "},
    {"Label_IDtovik", "Enter ID to add/delete", "Enter ID to add/delete"},
    {"BitBtn42", "Add", "Add"},
    {"BitBtn43", "Delete", "Delete"},
    {"Check_deleteAll", "All", "All"},
    {"Label_aesKey", "Set/Read 16-byte AES-128 key (32 symbols from 0 to F)",
     "Set/Read 16-byte AES-128 key (32 symbols from 0 to F)"},
    {"Butt_setAES", "Set key", "Set key"},
    {"Butt_readAES", "Read key", "Read key"},
    {"Check_tovikFlag", "Set/Clear Flag", "Set/Clear Flag"},
    {"BitBtn44", "Send flag", "Send flag"},
    {"Label_filterWrite", "Write", "Write"},
    {"Label_filterRead", "Read", "Read"},
    {"Label_filterID", "Filter by ID (0-9, F)", "Filter by ID (0-9, F)"},
    {"Label_filterManf", "Filter by MFR", "Filter by MFR"},
    {"Label_filterMedium", "Filter by medium", "Filter by medium"},
    {"Label_posFilterID", "Pos.", "Pos."},
    {"Label_posFilterMFR", "Pos.", "Pos."},
    {"Label_posFilterMedium", "Pos.", "Pos."},
    {"BitBtn45", "Save", "Save"},
    {"BitBtn46", "Save", "Save"},
    {"BitBtn47", "Save", "Save"},
    {"BitBtn48", "Read", "Read"},
    {"BitBtn49", "Read", "Read"},
    {"BitBtn50", "Read", "Read"},
    {"Label_filters", "Filters in Tovik", "Filters in Tovik"},
    // The readings history page.
    {"Label_history_meters", "Meters in the history", "Contatori nello storico"},
    {"Butt_history_refresh", "Refresh", "Aggiorna"},
    {"Label_history_readings", "Readings of the selected meter", "Letture del contatore selezionato"},
    {"Butt_history_export", "Export CSV", "Esporta CSV"},
    {"Butt_history_delete", "Delete history of this meter", "Cancella lo storico di questo contatore"},
    {"Label_history_series", "Plot:", "Grafico:"},
    {"Butt_history_zoom", "Whole plot", "Grafico intero"},
});

// The readings history page's two tables.
inline constexpr auto kHistoryMeterHeadings = std::to_array<CaptionRow>({
    {"0", "ID", "ID"},
    {"1", "Mfr.", "Produttore"},
    {"2", "Medium", "Consumo"},
    {"3", "Readings", "Letture"},
    {"4", "Last reading", "Ultima lettura"},
});
// Numbered like the meters' headings, from 0 to 5. Rows and numbers should stay in step when a
// column is added or moved.
inline constexpr auto kHistoryReadingHeadings = std::to_array<CaptionRow>({
    {"0", "Time", "Ora"},
    {"1", "Value", "Valore"},
    {"2", "Unit", "Unità"},
    {"3", "Status", "Stato"},
    {"4", "Link", "Collegamento"},
    {"5", "Address", "Indirizzo"},
});

// Separate from kMainCaptions because the two windows reuse names: Label4 is "Export separator:"
// here and "Send custom command" in the main window. Merging the tables would give one of them the
// wrong text.
inline constexpr auto kSettingsCaptions = std::to_array<CaptionRow>({
    {"Settings", "Settings", "Impostazioni"},  // the dialog's own caption
    {"GroupBox1", "   Serial port settings   ", "   Impostazioni seriale   "},
    {"Label1", "Name", "Nome"},
    {"Label2", "Speed", "Velocità"},
    {"Label3", "Parity", "Parità"},
    {"Label4", "Export separator:", "Separatore:"},
    {"Label5", "Retries", "Tentativi"},
    {"Label_keep_days", "Keep readings for", "Conserva le letture per"},
    {"Label_days", "days (0: for ever)", "giorni (0: per sempre)"},
    {"Label_listen_address", "Listen address:", "Indirizzo di ascolto:"},
    {"Label_accepted_networks", "Accepted network numbers:", "Numeri di rete accettati:"},
    {"BitBtn2", "Cancel", "Cancella"},
    {"BitBtn1", "Apply", "Applica"},
});

// Texts the handlers choose at run time by the language ticked in the menu.
enum class Text {
    // Counting starts at 0 here and gives the row in kRuntimeTexts, so a new text must go into the
    // same place in both lists.
    ExitQuestion,
    ExitCaption,
    ClearQuestion,
    ClearCaption,
    // The Italian differs from the caption of the Find button: "Cerca" here, "Trova" in
    // kMainCaptions. One cannot stand in for the other where texts are compared or restored.
    FindAfterScan,
    // Here too the Italian is longer than the button's caption, "Leggi tutti i dispositivi"
    // against "Leggi tutti", while the English is the same.
    ReadAllAfter,
    // Ends in a colon because UserManual2Click puts the path of the manual and the reason on the
    // lines below it.
    ManualNotOpened,
    ManualCaption,
    HistoryDeleteQuestion,
    HistoryDeleteCaption,
    // Ends in a colon and a blank, so a reason can be joined on the same line.
    HistoryNotDeleted,
    // One text with a line break inside it; both languages break after the first sentence.
    HistoryExportFailed,
    HistoryExportCaption,
    SeriesValue,
    SeriesRecord,
    SeriesMaximum,
    SeriesMinimum,
    SeriesError,
    // This text and the two after it end in a blank, unlike the other series texts, so that what
    // follows can be joined directly.
    SeriesStorage,
    SeriesTariff,
    SeriesSubunit,
    // Must stay last, since its value is the number of enumerators before it: 21 now, for the
    // values 0 to 20.
    Count,  // not a text: the number of texts
};

// The lookup does not read the first field; the names are there so that a reader can match the
// rows with the enum by eye.
inline constexpr auto kRuntimeTexts = std::to_array<CaptionRow>({
    {"ExitQuestion", "Are you sure you want to exit?", "Sei sicuro di voler uscire?"},
    {"ExitCaption", "Exit Confirmation", "Conferma uscita"},
    {"ClearQuestion", "Do you want to clear the table?", "Vuoi cancellare la tabella?"},
    {"ClearCaption", "Clear confirmation", "Conferma cancellazione"},
    {"FindAfterScan", "Find", "Cerca"},
    {"ReadAllAfter", "Read all meters", "Leggi tutti i dispositivi"},
    {"ManualNotOpened", "The user manual could not be opened:", "Impossibile aprire il manuale utente:"},
    {"ManualCaption", "User Manual", "Manuale Utente"},
    {"HistoryDeleteQuestion", "Delete every reading of this meter from the history?",
     "Cancellare dallo storico tutte le letture di questo contatore?"},
    {"HistoryDeleteCaption", "Delete confirmation", "Conferma cancellazione"},
    {"HistoryNotDeleted", "The history of this meter could not be deleted: ",
     "Impossibile cancellare lo storico di questo contatore: "},
    {"HistoryExportFailed", "File cannot be written, no rights!\nContact administrator.",
     "Impossibile scrivere il file, permessi insufficienti!\nContattare l'amministratore."},
    {"HistoryExportCaption", "Error saving file", "Errore di salvataggio"},
    // The plot's choices: the table's Value, or a record by what sets it apart.
    {"SeriesValue", "Value", "Valore"},
    {"SeriesRecord", "Record", "Record"},  // one that names no quantity
    {"SeriesMaximum", "maximum", "massimo"},
    {"SeriesMinimum", "minimum", "minimo"},
    {"SeriesError", "error state", "stato di errore"},
    {"SeriesStorage", "storage ", "memoria "},
    {"SeriesTariff", "tariff ", "tariffa "},
    {"SeriesSubunit", "subunit ", "sottounità "},
});

// Compares the two counts, so a text added on one side alone does not compile. Two rows swapped
// would still pass and show each other's words, so the order has to be kept by hand.
static_assert(kRuntimeTexts.size() == static_cast<std::size_t>(Text::Count),
              "every run-time text has exactly one row, in the enum's order");

// For ExitCaption in Italian the index is 1 and the result "Conferma uscita". Count is not a valid
// argument: its index, 21, lies one past the last row. The view returned refers to a literal and
// stays valid for the whole run.
constexpr std::string_view text(Text t, bool italian) {
    const auto& row = kRuntimeTexts[static_cast<std::size_t>(t)];
    return italian ? row.italian : row.english;
}

// The status bar's word of what an action did: a count and its words, one and many, in both
// languages ("14 rows written to ", then the file).
struct CountedText {
    // Each text starts with a blank, because the number is put directly before it, and ends with
    // one for the name that follows. Whole phrases are kept for one and many because in Italian
    // the participle changes with the noun: "riga scritta", "righe scritte".
    std::string_view englishOne, englishMany, italianOne, italianMany;
};
// The main window reports an export of the meter table with these words and then the file's path.
inline constexpr CountedText kRowsWritten{" row written to ", " rows written to ", " riga scritta in ",
                                          " righe scritte in "};
// The Italian words equal those of kRowsWritten; the English ones tell lines from rows.
inline constexpr CountedText kLinesWritten{" line written to ", " lines written to ", " riga scritta in ",
                                           " righe scritte in "};
inline constexpr CountedText kReadingsWritten{" reading written to ", " readings written to ",
                                              " lettura scritta in ", " letture scritte in "};
// A meter follows these words, not a file as with the written counts.
inline constexpr CountedText kReadingsDeleted{" reading deleted from the history of meter ",
                                              " readings deleted from the history of meter ",
                                              " lettura cancellata dallo storico del contatore ",
                                              " letture cancellate dallo storico del contatore "};
inline constexpr CountedText kMetersFound{" meter found in ", " meters found in ", " contatore trovato in ",
                                          " contatori trovati in "};

// Gives the number and its words without the name, which the caller adds. A count of 1 gives "1
// row written to ", and 0 gives "0 rows written to ".
inline std::string counted(const CountedText& t, long long count, bool italian) {
    // The exact value 1 takes the singular; 0, 21 and negative numbers take the plural.
    const bool one = count == 1;
    return std::to_string(count) +
           std::string(italian ? (one ? t.italianOne : t.italianMany) : (one ? t.englishOne : t.englishMany));
}

}  // namespace app
