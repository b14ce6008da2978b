/*
 * Tests the OFX statement reader through `outcomeOf`, which renders a file as text or as an error,
 * and `readStatement`, which returns the parsed statement. The first test converts a CSV to OFX
 * with the external ofxstatement tool. It checks that libofx's ofxdump accepts both that output
 * and a copy rewritten with bank quirks, then compares the reader's outcome on each to an expected
 * rendering whose line numbers are computed from the file itself. A table of hand-written inputs
 * pairs each with its exact outcome. Further tests cover merging lines shared by two statements,
 * the content key's independence from line endings, and the FITID length limit.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "statements/statement_outcome.h"

namespace bco::statements {
namespace {

// The CSV the bank's statement stands for, converted to OFX by ofxstatement through the tests' plugin
// (bco_statement_csv.py): date, payee, memo, amount, FITID, check number.
const char StatementCsv[] = "2024-03-15,Padaria Pão Dourado,Pão e café,-12.50,20240315001,\n"
                            "2024-03-15,Cheque,,-100.00,20240315002,000123\n"
                            "2024-03-18,Salário,Março,2100.00,20240318001,\n";

// Result of one external process run: `status` stays -1 when the process did not finish normally,
// so any check of `status` against 0 fails for timeouts and crashes alike.
struct Run {
    int status = -1;
    QByteArray out, err;
};

// Runs a program to completion with the given environment and gathers its exit code and both
// output streams. It waits at most 60 seconds; waitForFinished also returns false when the program
// cannot be started, e.g. when it is not on the PATH. In every such case, and when the process
// crashes, the returned Run keeps status -1 and empty output.
Run run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run result;
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.status = process.exitCode();
    // The streams are read only once the process has ended, relying on QProcess buffering
    // everything the process wrote.
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// Writes the whole content to path, truncating any earlier file; false if opening fails or fewer
// bytes than `content.size()` were written.
bool writeFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The OFX that ofxstatement writes for StatementCsv, as it wrote it.
QByteArray ofxstatementOutput(const QTemporaryDir &folder) {
    // Builds this layout inside the temporary folder: plugins/ holding the egg-info metadata,
    // config/ofxstatement/config.ini, and extrato.csv as the input.
    const QString plugins = folder.filePath(QStringLiteral("plugins"));
    const QString eggInfo = plugins + QStringLiteral("/bco_statement_csv-1.0.egg-info");
    const QString config = folder.filePath(QStringLiteral("config/ofxstatement"));
    // `mkpath` creates intermediate folders too. An empty result makes the caller's
    // `ASSERT_FALSE(written.isEmpty())` stop the test.
    if (!QDir().mkpath(eggInfo) || !QDir().mkpath(config))
        return {};
    // ofxstatement finds its plugins by their entry points and its settings in the user's config folder.
    const bool written = writeFile(eggInfo + QStringLiteral("/PKG-INFO"),
                                   "Metadata-Version: 1.0\nName: bco-statement-csv\nVersion: 1.0\n") &&
                         writeFile(eggInfo + QStringLiteral("/entry_points.txt"),
                                   "[ofxstatement]\nbcocsv = bco_statement_csv:CsvPlugin\n") &&
                         writeFile(config + QStringLiteral("/config.ini"),
                                   "[extrato]\nplugin = bcocsv\nbank = 101\naccount = 12345-6\n"
                                   "currency = BRL\nclosing-balance = 2987.50\n") &&
                         writeFile(folder.filePath(QStringLiteral("extrato.csv")), StatementCsv);
    // Any failed write also yields an empty result, so the caller stops before running the tool on
    // a partial setup.
    if (!written)
        return {};
    // The tool inherits the full system environment, so PATH still finds ofxstatement; only the
    // three variables below are overridden.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Colon-separated search path: the temporary plugins folder supplies the egg-info whose entry
    // point names `bcocsv`, and the plugin folder supplies the module that entry point loads.
    environment.insert(QStringLiteral("PYTHONPATH"),
                       plugins + u':' + QStringLiteral(BCO_STATEMENT_PLUGIN_DIR));
    // Keeps Python from writing bytecode caches into the plugin folder while it imports the
    // module.
    environment.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    // Points ofxstatement's user configuration at the temporary config folder, where config.ini's
    // [extrato] section selects the bcocsv plugin, bank, account, currency and closing balance.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
    const QString ofx = folder.filePath(QStringLiteral("extrato.ofx"));
    // `convert -t extrato <csv> <ofx>`: the `-t` value picks the [extrato] section written above.
    const Run converted = run(QStringLiteral("ofxstatement"),
                              {QStringLiteral("convert"), QStringLiteral("-t"), QStringLiteral("extrato"),
                               folder.filePath(QStringLiteral("extrato.csv")), ofx},
                              environment);
    // EXPECT rather than ASSERT because this function returns a value. On failure the tool's
    // stderr is shown, and reading goes on, which gives an empty result if no file was written.
    EXPECT_EQ(converted.status, 0) << converted.err.toStdString();
    QFile file(ofx);
    // An unreadable or missing output file yields an empty array, which the caller's assertion
    // rejects.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// How many transactions libofx's own reader finds in the file, failing the test on any error it reports.
int transactionsOfxdumpReads(const QTemporaryDir &folder, const QByteArray &content) {
    // Both calls in the test write to the same dump.ofx, the second overwriting the first.
    const QString path = folder.filePath(QStringLiteral("dump.ofx"));
    if (!writeFile(path, content))
        return -1;
    // ofxdump is run with the plain system environment; only the file path is passed.
    const Run dump = run(QStringLiteral("ofxdump"), {path}, QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(dump.status, 0);
    // ofxdump reports problems on stderr, so any "ERROR" text fails the test even when the exit
    // code is 0.
    EXPECT_FALSE(dump.err.contains("ERROR")) << dump.err.toStdString();
    // ofxdump prints one `ofx_proc_transaction()` marker per transaction it reads, so the count of
    // markers in stdout is the transaction count. A failed write returns -1, which fails the
    // caller's comparison with 3.
    return int(dump.out.count("ofx_proc_transaction()"));
}

// What Brazilian banks do to such a file: an OFX 1.x header that declares CP1252 over the UTF-8 body,
// values without their closing tags, dates with the time and zone, amounts with a decimal comma, the
// agency with its check digit.
QByteArray withBrazilianQuirks(const QByteArray &ofx) {
    // Works on a QString so the patterns match characters. The text is turned back into UTF-8 at
    // the end, so the body stays UTF-8 while the new header declares CHARSET 1252.
    QString text = QString::fromUtf8(ofx);
    // Without MultilineOption `^` anchors at the very start of the text. A leading comment and the
    // whitespace after it are replaced by an OFX 1.x SGML header whose lines end in CRLF, with the
    // blank line that ends an SGML header.
    text.replace(
        QRegularExpression(QStringLiteral("^<!--.*-->\\s*"), QRegularExpression::DotMatchesEverythingOption),
        QStringLiteral("OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\n"
                       "CHARSET:1252\r\nCOMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n"));
    // Turns each 8-digit posting date into one with a time and zone, e.g. 20240315 into
    // 20240315233000.000[-3:BRT]. At 23:30 in a negative zone, the same instant in UTC falls on
    // the next day, yet ExpectedStatement keeps 2024-03-15. The reader must therefore take the day
    // as written.
    text.replace(QRegularExpression(QStringLiteral("<DTPOSTED>(\\d{8})<")),
                 QStringLiteral("<DTPOSTED>\\1233000.000[-3:BRT]<"));
    // Swaps the decimal point for a comma in two-decimal amounts and balances, e.g.
    // <TRNAMT>-12.50< becomes <TRNAMT>-12,50<. The pattern needs the `<` of the closing tag, so
    // this runs before closing tags are removed.
    text.replace(QRegularExpression(QStringLiteral("<(TRNAMT|BALAMT)>(-?\\d+)\\.(\\d\\d)<")),
                 QStringLiteral("<\\1>\\2,\\3<"));
    // Adds an agency with a check digit right after the bank id. Done before the next step so its
    // closing tag is stripped like the others.
    text.replace(QStringLiteral("</BANKID>"), QStringLiteral("</BANKID><BRANCHID>1234-5</BRANCHID>"));
    // Strips the closing tag of each leaf element. `\2` makes the closing name match the opening
    // one, and `[^<]+` leaves aggregates such as STMTTRN alone because their content holds tags.
    // Example: <NAME>Cheque</NAME> becomes <NAME>Cheque followed by CRLF.
    text.replace(QRegularExpression(QStringLiteral("(<([A-Z0-9.]+)>[^<]+)</\\2>")),
                 QStringLiteral("\\1\r\n"));
    return text.toUtf8();
}

// Expected outcome for the test's file. The first row gives bank, agency and account, the latter
// two each as written/digits/last digit. The second gives the period and balances in cents at a
// date, marked "(calculado)" when derived. Each further row is id|date|D or C|cents|document|payee
// - memo|l plus the line of its STMTTRN, filled into %1..%3. Worked initial balance: the movements
// sum to -1250 - 10000 + 210000 = 198750, and 298750 - 198750 = 100000.
const char ExpectedStatement[] =
    "OFX banco=101 agência=1234-5/12345/5 conta=12345-6/123456/6 moeda=BRL\n"
    "período=2024-03-15..2024-03-18 inicial=100000@2024-03-15(calculado) final=298750@2024-03-18\n"
    "20240315001|2024-03-15|D|1250||Padaria Pão Dourado - Pão e café|l%1\n"
    "20240315002|2024-03-15|D|10000|000123|Cheque|l%2\n"
    "20240318001|2024-03-18|C|210000||Salário - Março|l%3";

// 1-based line of the `<STMTTRN>` that opens the transaction holding fitId: the newlines before
// the last `<STMTTRN>` preceding the id, plus one. Counting only `\n` makes a CRLF count once.
int lineOf(const QByteArray &content, const QByteArray &fitId) {
    const qsizetype at = content.indexOf(fitId);
    // Line numbers differ between the written and quirked files because stripping closing tags
    // adds CRLFs. That is why they are computed from each file rather than fixed.
    return int(content.left(content.lastIndexOf("<STMTTRN>", at)).count('\n')) + 1;
}

// `arg` fills the lowest remaining placeholder each time, so the three calls fill %1, %2 and %3 in
// the order of the transactions.
QString expectedFor(const QByteArray &content) {
    return QString::fromUtf8(ExpectedStatement)
        .arg(lineOf(content, "20240315001"))
        .arg(lineOf(content, "20240315002"))
        .arg(lineOf(content, "20240318001"));
}

TEST(OfxReader, ReadsWhatOfxstatementWritesAndTheBrazilianQuirksOfIt) {
    // The temporary folder and everything the helpers write into it are removed when it goes out
    // of scope.
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray written = ofxstatementOutput(folder);
    ASSERT_FALSE(written.isEmpty());
    // Confirms libofx reads all three transactions of the tool's output before the reader under
    // test is judged against it.
    ASSERT_EQ(transactionsOfxdumpReads(folder, written), 3);

    const QByteArray quirked = withBrazilianQuirks(written);
    // Checks that each rewrite in withBrazilianQuirks actually took effect, so a pattern that
    // stopped matching cannot let the test pass on unchanged input.
    ASSERT_TRUE(quirked.contains("CHARSET:1252\r\n") && quirked.contains("Pão") &&
                quirked.contains("-12,50\r\n") && quirked.contains("[-3:BRT]\r\n"))
        << quirked.toStdString();
    // Still a valid OFX 1.x file for libofx, whose own reading of the names is what ours must not copy.
    ASSERT_EQ(transactionsOfxdumpReads(folder, quirked), 3);

    // ofxstatement writes no agency: all but the account's row read the same from its own file.
    EXPECT_EQ(outcomeOf(written).section(u'\n', 1), expectedFor(written).section(u'\n', 1));
    // On the quirked file the whole outcome must match, including the agency taken from the
    // inserted BRANCHID.
    EXPECT_EQ(outcomeOf(quirked), expectedFor(quirked));
}

// One table case: a label shown on failure, the raw file bytes, and the exact text `outcomeOf`
// must return.
struct OfxCase {
    const char *name;
    const char *content;
    const char *outcome;
};

// Outcomes use the same rows as ExpectedStatement, with empty fields where the file says nothing
// and "-" for an absent balance. Errors are a single line starting "erro: ". Ids the reader builds
// combine FITID, day and an occurrence number, or day, direction, cents and memo when there is no
// FITID. In the joined-statements case the movements net 100 - 100 = 0, so the initial balance
// equals the final -350. In the shared-day case the repeated T29 counts once: 108000 - (10000 -
// 2000) = 100000.
const OfxCase ofxCases[] = {
    {"an OFX 2.x file with CDATA, entities and a balance of a later day",
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
     "<?OFX OFXHEADER=\"200\" VERSION=\"211\" SECURITY=\"NONE\" OLDFILEUID=\"NONE\" NEWFILEUID=\"NONE\"?>\n"
     "<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><CURDEF>BRL</CURDEF>\n"
     "<BANKACCTFROM><BANKID>0202</BANKID><BRANCHID>0042</BRANCHID><ACCTID>9876543-2</ACCTID></BANKACCTFROM>\n"
     "<BANKTRANLIST><DTSTART>20240301</DTSTART><DTEND>20240331</DTEND>\n"
     "<STMTTRN><TRNTYPE>DEBIT</TRNTYPE><DTPOSTED>20240305100000[-3:BRT]</DTPOSTED><TRNAMT>-1500.00</TRNAMT>\n"
     "<FITID>ABC-1</FITID><REFNUM>77</REFNUM><NAME>Energia &amp; Luz</NAME><MEMO><![CDATA[conta "
     "<março>]]></MEMO></STMTTRN>\n"
     "</BANKTRANLIST><LEDGERBAL><BALAMT>10.00</BALAMT><DTASOF>20240402</DTASOF></LEDGERBAL>\n"
     "<AVAILBAL><BALAMT>99.00</BALAMT><DTASOF>20240331</DTASOF></AVAILBAL></STMTRS></STMTTRNRS></"
     "BANKMSGSRSV1></OFX>\n",
     "OFX banco=0202 agência=0042/0042/ conta=9876543-2/98765432/2 moeda=BRL\n"
     "período=2024-03-01..2024-04-02 inicial=- final=1000@2024-04-02\n"
     "ABC-1|2024-03-05|D|150000|77|Energia & Luz - conta <março>|l6"},
    {"CP1252 bytes under a CP1252 header, and a payee's name",
     "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nENCODING:USASCII\nCHARSET:1252\n\n"
     "<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKACCTFROM><ACCTID>555</BANKACCTFROM><BANKTRANLIST>\n"
     "<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20240310<TRNAMT>5<FITID>X1<PAYEE><NAME>Jo\xE3o \x96 "
     "Ltda</PAYEE></STMTTRN>\n"
     "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>",
     "OFX banco= agência=// conta=555/555/ moeda=\n"
     "período=2024-03-10..2024-03-10 inicial=- final=-\n"
     "X1|2024-03-10|C|500||João – Ltda|l8"},
    {"a header after the mark of an editor that saved the file as UTF-8",
     "\xEF\xBB\xBFOFXHEADER:100\nDATA:OFXSGML\n\n"
     "<OFX><BANKMSGSRSV1><STMTTRNRS><STMTRS><BANKACCTFROM><ACCTID>555</BANKACCTFROM><BANKTRANLIST>\n"
     "<STMTTRN><TRNTYPE>CREDIT<DTPOSTED>20240310<TRNAMT>5<FITID>X1<NAME>Dep\xC3\xB3sito</STMTTRN>\n"
     "</BANKTRANLIST></STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>",
     "OFX banco= agência=// conta=555/555/ moeda=\n"
     "período=2024-03-10..2024-03-10 inicial=- final=-\n"
     "X1|2024-03-10|C|500||Depósito|l5"},
    {"lines that end in CR alone, as an old Mac's program ends them",
     "OFXHEADER:100\rDATA:OFXSGML\r\r<OFX><STMTRS><BANKTRANLIST>\r"
     "<STMTTRN><DTPOSTED>20240310<TRNAMT>5<FITID>X1<MEMO>Dep</STMTTRN>\r</BANKTRANLIST></STMTRS></OFX>\r",
     "OFX banco= agência=// conta=// moeda=\n"
     "período=2024-03-10..2024-03-10 inicial=- final=-\n"
     "X1|2024-03-10|C|500||Dep|l5"},
    {"an XML file whose root carries the schema's namespace",
     "<?xml version=\"1.0\"?>\n<OFX xmlns=\"http://ofx.net/types/2003/04\"><STMTRS><BANKACCTFROM><ACCTID>555"
     "</ACCTID></BANKACCTFROM><BANKTRANLIST>\n"
     "<STMTTRN><TRNTYPE>CREDIT</TRNTYPE><DTPOSTED>20240310</DTPOSTED><TRNAMT>5</TRNAMT><FITID>X1</FITID>"
     "<NAME>Dep</NAME></STMTTRN>\n</BANKTRANLIST></STMTRS></OFX>",
     "OFX banco= agência=// conta=555/555/ moeda=\n"
     "período=2024-03-10..2024-03-10 inicial=- final=-\n"
     "X1|2024-03-10|C|500||Dep|l3"},
    {"an XML file whose elements carry a namespace's prefix",
     "<ns2:OFX xmlns:ns2=\"http://ofx.net/types/2003/04\"><ns2:STMTRS><ns2:BANKACCTFROM><ns2:ACCTID>555"
     "</ns2:ACCTID></ns2:BANKACCTFROM><ns2:BANKTRANLIST>\n"
     "<ns2:STMTTRN><ns2:DTPOSTED>20240310</ns2:DTPOSTED><ns2:TRNAMT>-5</ns2:TRNAMT><ns2:FITID>X1</ns2:FITID>"
     "</ns2:STMTTRN>\n</ns2:BANKTRANLIST></ns2:STMTRS></ns2:OFX>",
     "OFX banco= agência=// conta=555/555/ moeda=\n"
     "período=2024-03-10..2024-03-10 inicial=- final=-\n"
     "X1|2024-03-10|D|500|||l2"},
    {"repeated FITIDs and lines without one get ids by day and occurrence",
     "OFXHEADER:100\nDATA:OFXSGML\n\n<OFX><STMTRS><BANKTRANLIST>\n"
     "<STMTTRN><DTPOSTED>20240311<TRNAMT>-2,00<FITID>0001<MEMO>Tarifa</STMTTRN>\n"
     "<STMTTRN><DTPOSTED>20240311<TRNAMT>-2,00<FITID>0001<MEMO>Tarifa</STMTTRN>\n"
     "<STMTTRN><DTPOSTED>20240312<TRNAMT>-2,00<FITID>0001<MEMO>Tarifa</STMTTRN>\n"
     "<STMTTRN><DTPOSTED>20240312<TRNAMT>0,00<TRNTYPE>FEE<MEMO>Aviso</STMTTRN>\n"
     "<STMTTRN><DTPOSTED>20240312<TRNAMT>0,00<TRNTYPE>FEE<MEMO>Aviso</STMTTRN>\n"
     "</BANKTRANLIST></STMTRS></OFX>",
     "OFX banco= agência=// conta=// moeda=\n"
     "período=2024-03-11..2024-03-12 inicial=- final=-\n"
     "0001 20240311 #1|2024-03-11|D|200||Tarifa|l5\n"
     "0001 20240311 #2|2024-03-11|D|200||Tarifa|l6\n"
     "0001 20240312 #1|2024-03-12|D|200||Tarifa|l7\n"
     "20240312 D 0  Aviso #1|2024-03-12|D|0||Aviso|l8\n"
     "20240312 D 0  Aviso #2|2024-03-12|D|0||Aviso|l9"},
    {"two statements of one account written differently are joined",
     "<OFX><STMTRS><BANKACCTFROM><BANKID>101<ACCTID>12345-6</BANKACCTFROM><BANKTRANLIST>"
     "<STMTTRN><DTPOSTED>20240301<TRNAMT>1<FITID>a</STMTTRN></BANKTRANLIST></STMTRS>\n"
     "<STMTRS><BANKACCTFROM><BANKID>0101<ACCTID>0123456</BANKACCTFROM><BANKTRANLIST>"
     "<STMTTRN><DTPOSTED>20240302<TRNAMT>-1<FITID>b</STMTTRN></BANKTRANLIST>"
     "<LEDGERBAL><BALAMT>-3,5<DTASOF>20240302</LEDGERBAL></STMTRS></OFX>",
     "OFX banco=0101 agência=// conta=0123456/0123456/ moeda=\n"
     "período=2024-03-01..2024-03-02 inicial=-350@2024-03-01(calculado) final=-350@2024-03-02\n"
     "a|2024-03-01|C|100|||l1\nb|2024-03-02|D|100|||l2"},
    // The account is the operator's to choose, of that bank.
    {"a statement that names its bank only keeps the bank",
     "OFXHEADER:100\n\n<OFX><STMTRS><BANKACCTFROM><BANKID>202</BANKACCTFROM><BANKTRANLIST>\n"
     "<STMTTRN><DTPOSTED>20240305<TRNAMT>-1,00<FITID>z1</STMTTRN>\n</BANKTRANLIST></STMTRS></OFX>",
     "OFX banco=202 agência=// conta=// moeda=\n"
     "período=2024-03-05..2024-03-05 inicial=- final=-\n"
     "z1|2024-03-05|D|100|||l4"},
    {"two statements of one account whose bank comes with its check digit are joined",
     "<OFX><STMTRS><BANKACCTFROM><BANKID>101-7<ACCTID>12345-6</BANKACCTFROM><BANKTRANLIST>"
     "<STMTTRN><DTPOSTED>20240301<TRNAMT>1<FITID>a</STMTTRN></BANKTRANLIST></STMTRS>\n"
     "<STMTRS><BANKACCTFROM><BANKID>101<ACCTID>12345-6</BANKACCTFROM><BANKTRANLIST>"
     "<STMTTRN><DTPOSTED>20240302<TRNAMT>-1<FITID>b</STMTTRN></BANKTRANLIST></STMTRS></OFX>",
     "OFX banco=101 agência=// conta=12345-6/123456/6 moeda=\n"
     "período=2024-03-01..2024-03-02 inicial=- final=-\n"
     "a|2024-03-01|C|100|||l1\nb|2024-03-02|D|100|||l2"},
    {"a balance whose date the bank wrote as zeros is the last day's",
     "OFXHEADER:100\n\n<OFX><STMTRS><BANKTRANLIST><DTSTART>20240301<DTEND>20240308\n"
     "<STMTTRN><DTPOSTED>20240305<TRNAMT>-1,00<FITID>z1</STMTTRN>\n"
     "</BANKTRANLIST><LEDGERBAL><BALAMT>0,00<DTASOF>00000000</LEDGERBAL></STMTRS></OFX>",
     "OFX banco= agência=// conta=// moeda=\n"
     "período=2024-03-01..2024-03-08 inicial=100@2024-03-01(calculado) final=0@2024-03-08\n"
     "z1|2024-03-05|D|100|||l4"},
    {"statements of two accounts are refused",
     "<OFX><STMTRS><BANKACCTFROM><BANKID>101<ACCTID>12345-6</BANKACCTFROM></STMTRS>"
     "<STMTRS><BANKACCTFROM><BANKID>101<ACCTID>12345-7</BANKACCTFROM></STMTRS></OFX>",
     "erro: O arquivo traz extratos de mais de uma conta (banco 101, agência -, conta 12345-6 e banco 101, "
     "agência -, conta 12345-7); importe um arquivo por conta."},
    // Its lines would go to the account the other names.
    {"a statement that names no account beside one that does is refused",
     "<OFX>\n<STMTRS><BANKTRANLIST><STMTTRN><DTPOSTED>20240301<TRNAMT>1<FITID>a</STMTTRN></BANKTRANLIST>"
     "</STMTRS>\n<STMTRS><BANKACCTFROM><BANKID>101<ACCTID>12345-6</BANKACCTFROM></STMTRS></OFX>",
     "erro: O extrato da linha 2 não diz de que conta é, e outro extrato do arquivo diz; importe um arquivo "
     "por conta, cada extrato com a sua."},
    {"an amount with a thousands separator is refused with its line",
     "OFXHEADER:100\n\n<OFX><STMTRS><BANKTRANLIST>\n<STMTTRN><DTPOSTED>20240301\n<TRNAMT>1.234,56\n</STMTTRN>"
     "</BANKTRANLIST></STMTRS></OFX>",
     "erro: Linha 5 do arquivo OFX: o valor <TRNAMT> “1.234,56” não é aceito; um valor tem sinal opcional, "
     "ponto ou vírgula decimal, nenhum separador de milhar e no máximo duas casas decimais (ex.: -1234,56)."},
    {"an amount whose only separator is followed by three digits is refused",
     "<OFX><STMTRS><BANKTRANLIST>\n<STMTTRN><DTPOSTED>20240301<TRNAMT>1,000</STMTTRN></BANKTRANLIST></STMTRS>"
     "</OFX>",
     "erro: Linha 2 do arquivo OFX: o valor <TRNAMT> “1,000” não é aceito; um valor tem sinal opcional, "
     "ponto ou vírgula decimal, nenhum separador de milhar e no máximo duas casas decimais (ex.: -1234,56)."},
    {"header keys in small letters name an OFX file",
     "ofxheader:100\ndata:OFXSGML\n\n<OFX><STMTRS><BANKTRANLIST>\n<STMTTRN><DTPOSTED>20240301<TRNAMT>2<FITID>"
     "b"
     "</STMTTRN></BANKTRANLIST></STMTRS></OFX>",
     "OFX banco= agência=// conta=// moeda=\n"
     "período=2024-03-01..2024-03-01 inicial=- final=-\n"
     "b|2024-03-01|C|200|||l5"},
    {"element names in small letters are read as in capitals",
     "<ofx><stmtrs><banktranlist>\n<stmttrn><dtposted>20240301<trnamt>-1,5<fitid>a<memo>Tarifa</stmttrn>\n"
     "<stmttrn><dtposted>20240302<trnamt>2<fitid>b</stmttrn></banktranlist></stmtrs></ofx>",
     "OFX banco= agência=// conta=// moeda=\n"
     "período=2024-03-01..2024-03-02 inicial=- final=-\n"
     "a|2024-03-01|D|150||Tarifa|l2\nb|2024-03-02|C|200|||l3"},
    {"a line whose end tag is missing is refused, not dropped for the next one",
     "<OFX><STMTRS><BANKTRANLIST>\n<STMTTRN><DTPOSTED>20240301<TRNAMT>1<FITID>a\n"
     "<STMTTRN><DTPOSTED>20240302<TRNAMT>2<FITID>b</STMTTRN></BANKTRANLIST></STMTRS></OFX>",
     "erro: Linha 3 do arquivo OFX: o lançamento aberto na linha 2 não foi fechado com </STMTTRN>: o arquivo "
     "parece incompleto ou alterado."},
    {"a line whose end tag is misspelt is refused too",
     "<OFX><STMTRS><BANKTRANLIST>\n<STMTTRN><DTPOSTED>20240301<TRNAMT>1<FITID>a</STMTRN>\n"
     "<STMTTRN><DTPOSTED>20240302<TRNAMT>2<FITID>b</STMTTRN></BANKTRANLIST></STMTRS></OFX>",
     "erro: Linha 3 do arquivo OFX: o lançamento aberto na linha 2 não foi fechado com </STMTTRN>: o arquivo "
     "parece incompleto ou alterado."},
    {"CR CR LF line ends count one line each",
     "<OFX><STMTRS><BANKTRANLIST>\r\r\n<STMTTRN><DTPOSTED>20240301<TRNAMT>1\r\r\n<TRNAMT>2<FITID>a"
     "</STMTTRN></BANKTRANLIST></STMTRS></OFX>",
     "erro: Linha 3 do arquivo OFX: <TRNAMT> outra vez no lançamento aberto na linha 2; um lançamento "
     "informa "
     "cada valor uma só vez."},
    {"two statements of one account that share a day list its lines once",
     "<OFX><STMTRS><BANKACCTFROM><BANKID>101<ACCTID>12345</BANKACCTFROM><BANKTRANLIST>\n"
     "<DTSTART>20240201<DTEND>20240229\n"
     "<STMTTRN><DTPOSTED>20240229<TRNAMT>-20,00<FITID>T29<MEMO>Tarifa</STMTTRN>\n"
     "</BANKTRANLIST><LEDGERBAL><BALAMT>980,00<DTASOF>20240229</LEDGERBAL></STMTRS>\n"
     "<STMTRS><BANKACCTFROM><BANKID>101<ACCTID>12345</BANKACCTFROM><BANKTRANLIST>\n"
     "<DTSTART>20240229<DTEND>20240301\n"
     "<STMTTRN><DTPOSTED>20240229<TRNAMT>-20,00<FITID>T29<MEMO>Tarifa</STMTTRN>\n"
     "<STMTTRN><DTPOSTED>20240301<TRNAMT>100,00<FITID>D01<MEMO>Deposito</STMTTRN>\n"
     "</BANKTRANLIST><LEDGERBAL><BALAMT>1080,00<DTASOF>20240301</LEDGERBAL></STMTRS></OFX>",
     "OFX banco=101 agência=// conta=12345/12345/ moeda=\n"
     "período=2024-02-01..2024-03-01 inicial=100000@2024-02-01(calculado) final=108000@2024-03-01\n"
     "T29|2024-02-29|D|2000||Tarifa|l3\nD01|2024-03-01|C|10000||Deposito|l8"},
    {"the last line left open where the list closes is refused too",
     "<OFX><STMTRS><BANKTRANLIST>\n<STMTTRN><DTPOSTED>20240301<TRNAMT>1<FITID>a</STMTTRN>\n"
     "<STMTTRN><DTPOSTED>20240302<TRNAMT>2<FITID>b\n</BANKTRANLIST></STMTRS></OFX>",
     "erro: Linha 4 do arquivo OFX: o lançamento aberto na linha 3 não foi fechado com </STMTTRN>: o arquivo "
     "parece incompleto ou alterado."},
    {"a line of two amounts is refused, not taken at its last",
     "<OFX><STMTRS><BANKTRANLIST>\n<STMTTRN><DTPOSTED>20240301<TRNAMT>-10,00\n<TRNAMT>-99,00<FITID>a"
     "</STMTTRN></BANKTRANLIST></STMTRS></OFX>",
     "erro: Linha 3 do arquivo OFX: <TRNAMT> outra vez no lançamento aberto na linha 2; um lançamento "
     "informa "
     "cada valor uma só vez."},
    {"a line of two days is refused too",
     "<OFX><STMTRS><BANKTRANLIST>\n<STMTTRN><DTPOSTED>20240310</DTPOSTED><TRNAMT>-1</TRNAMT>\n"
     "<DTPOSTED>20240312</DTPOSTED></STMTTRN></BANKTRANLIST></STMTRS></OFX>",
     "erro: Linha 3 do arquivo OFX: <DTPOSTED> outra vez no lançamento aberto na linha 2; um lançamento "
     "informa cada valor uma só vez."},
    {"a statement in another currency is refused",
     "<OFX><STMTRS><CURDEF>USD<BANKTRANLIST>\n<STMTTRN><DTPOSTED>20240301<TRNAMT>1</STMTTRN></BANKTRANLIST>"
     "</STMTRS></OFX>",
     "erro: O extrato está na moeda “USD”; as contas correntes são em reais (BRL)."},
    {"a date that is not an OFX date is refused with its line",
     "<OFX><STMTRS><BANKTRANLIST>\n\n<STMTTRN><DTPOSTED>15/03/2024<TRNAMT>1</STMTTRN></BANKTRANLIST></"
     "STMTRS></OFX>",
     "erro: Linha 3 do arquivo OFX: a data <DTPOSTED> “15/03/2024” não está no formato AAAAMMDD, "
     "AAAAMMDDHHMMSS ou AAAAMMDDHHMMSS.XXX[fuso]."},
    {"a line without amount is refused",
     "<OFX><STMTRS><BANKTRANLIST>\n<STMTTRN><DTPOSTED>20240301<FITID>1</STMTTRN></BANKTRANLIST></STMTRS></"
     "OFX>",
     "erro: Linha 2 do arquivo OFX: o lançamento não tem <TRNAMT>."},
    {"a response without a bank statement is refused",
     "OFXHEADER:100\n\n<OFX><SIGNONMSGSRSV1><SONRS><STATUS><CODE>15500<SEVERITY>ERROR</STATUS></SONRS>"
     "</SIGNONMSGSRSV1></OFX>",
     "erro: O arquivo OFX não traz extrato de conta corrente (elemento <STMTRS>)."},
};

// SCOPED_TRACE adds the case's label to any failure inside the loop. EXPECT lets every case run
// even after one fails.
TEST(OfxReader, ReadsEachFormOfOfxOrSaysWhatIsWrong) {
    for (const OfxCase &c : ofxCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcomeOf(QByteArray(c.content)), QString::fromUtf8(c.outcome));
    }
}

// Two statements of one account share a day: a line both list is one movement, and lines whose texts or ids
// could be read into one another are two.
TEST(OfxReader, LinesOfTwoStatementsAreOneOnlyWhenTheyAreTheSameLine) {
    // Wraps transaction lines in a statement of bank 101, account 12345, so both statements name
    // one account and the reader joins them.
    const auto statement = [](const QByteArray &lines) {
        return "<STMTRS><BANKACCTFROM><BANKID>101<ACCTID>12345</BANKACCTFROM><BANKTRANLIST>\n" + lines +
               "</BANKTRANLIST></STMTRS>\n";
    };
    // The same fields split differently around a `|`. Both must stay, as separate lines, even
    // though joined texts could read alike.
    const QByteArray pipe = "<STMTTRN><DTPOSTED>20240305<TRNAMT>-5,00<NAME>PIX|JOAO<MEMO>REF</STMTTRN>\n";
    const QByteArray pipeMoved =
        "<STMTTRN><DTPOSTED>20240305<TRNAMT>-5,00<NAME>PIX<MEMO>JOAO|REF</STMTTRN>\n";
    // A FITID of `%3` beside one of `-500`: the test expects both lines kept.
    const QByteArray marker = "<STMTTRN><DTPOSTED>20240305<TRNAMT>-5,00<FITID>%3</STMTTRN>\n";
    const QByteArray markerLike = "<STMTTRN><DTPOSTED>20240305<TRNAMT>-5,00<FITID>-500</STMTTRN>\n";
    // Same day, amount and memo but different hours: two movements, not one.
    const QByteArray morning = "<STMTTRN><DTPOSTED>20240306100000<TRNAMT>1500<MEMO>DEP</STMTTRN>\n";
    const QByteArray afternoon = "<STMTTRN><DTPOSTED>20240306150000<TRNAMT>1500<MEMO>DEP</STMTTRN>\n";
    // Same day and amount, told apart only by the payee's name; `ref111` and `ref222` are told
    // apart only by the document number.
    const QByteArray joao = "<STMTTRN><DTPOSTED>20240306<TRNAMT>500<PAYEE><NAME>JOAO</PAYEE></STMTTRN>\n";
    const QByteArray maria = "<STMTTRN><DTPOSTED>20240306<TRNAMT>500<PAYEE><NAME>MARIA</PAYEE></STMTTRN>\n";
    const QByteArray ref111 = "<STMTTRN><DTPOSTED>20240306<TRNAMT>70<REFNUM>111</STMTTRN>\n";
    const QByteArray ref222 = "<STMTTRN><DTPOSTED>20240306<TRNAMT>70<REFNUM>222</STMTTRN>\n";
    // One movement, its id in both downloads, written each its own way.
    const QByteArray deposit = "<STMTTRN><DTPOSTED>20240307<TRNAMT>900<FITID>F7<MEMO>DEP</STMTTRN>\n";
    const QByteArray depositAgain = "<STMTTRN><DTPOSTED>20240307103000[-03:BRT]<TRNAMT>900<FITID>F7<MEMO>"
                                    "Deposito em dinheiro</STMTTRN>\n";
    const BankStatement read =
        readStatement("<OFX>" + statement(pipe + marker + morning + joao + ref111 + deposit) +
                      statement(pipe + pipeMoved + marker + markerLike + morning + afternoon + joao + maria +
                                ref111 + ref222 + depositAgain) +
                      "</OFX>");
    // Each line is rendered as description/document/file line so one list comparison covers text,
    // document and origin.
    QStringList lines;
    for (const StatementLine &line : read.lines)
        lines << line.description + u'/' + line.document + u'/' + QString::number(line.fileLine);
    EXPECT_EQ(lines, QStringList({"PIX|JOAO - REF//2", "//3", "DEP//4", "JOAO//5", "/111/6", "DEP//7",
                                  "PIX - JOAO|REF//11", "//13", "DEP//15", "MARIA//17", "/222/19"}));
}

// A file is known by its content, whatever line ends the programs it went through gave it.
TEST(OfxReader, KnowsAFileByItsContentWhateverItsLineEnds) {
    // Reference file with LF line ends; its content key is the one every other line ending must
    // reproduce.
    const QByteArray lines = "OFXHEADER:100\nDATA:OFXSGML\n\n<OFX><STMTRS><BANKTRANLIST>\n"
                             "<STMTTRN><DTPOSTED>20240310<TRNAMT>5<FITID>X1</STMTTRN>\n"
                             "</BANKTRANLIST></STMTRS></OFX>\n";
    const QByteArray key = readStatement(lines).contentKey;
    // Each variant replaces every LF with CRLF, CR alone, or CR CR LF.
    for (const char *end : {"\r\n", "\r", "\r\r\n"})
        EXPECT_EQ(readStatement(QByteArray(lines).replace("\n", end)).contentKey, key)
            << QByteArray(end).toHex().toStdString();
}

TEST(OfxReader, KeepsAFitidOf255CharactersAndRefusesALongerOne) {
    // Builds a one-transaction file whose FITID is `length` copies of 'x'.
    const auto withFitId = [](int length) {
        return "<OFX><STMTRS><BANKTRANLIST><STMTTRN><DTPOSTED>20240301<TRNAMT>1<FITID>" +
               QByteArray(length, 'x') + "</STMTTRN></BANKTRANLIST></STMTRS></OFX>";
    };
    // `value(0)` yields a default StatementLine when no line was read, so the comparison fails
    // instead of indexing past the end. `bankId` carries the FITID as read.
    EXPECT_EQ(readStatement(withFitId(255)).lines.value(0).bankId, QString(255, u'x'));
    // One character over the limit is refused with a message naming the actual length and the
    // limit.
    EXPECT_EQ(
        outcomeOf(withFitId(256)),
        QStringLiteral(
            "erro: Linha 1 do arquivo OFX: o identificador <FITID> tem 256 caracteres; o limite é 255."));
}

} // namespace
} // namespace bco::statements
