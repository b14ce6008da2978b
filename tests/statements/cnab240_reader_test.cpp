#include <functional>
#include <utility>

#include <gtest/gtest.h>

#include <QByteArrayList>

#include "statements/statement_outcome.h"

namespace bco::statements {
namespace {

// CNAB 240 statements written here from the FEBRABAN layout (v10, "extrato para conciliação bancária"),
// its positions spelled again apart from the reader's table, so that a slip in either shows.

QByteArray cnabLine(std::initializer_list<std::pair<int, QByteArray>> fields) {
    // Every record starts as 240 spaces, so a field no case sets reads as blank. Replacing
    // value.size() bytes with the value keeps the length at 240 as long as the field ends by
    // column 240.
    QByteArray line(240, ' ');
    for (const auto &[position, value] : fields)
        line.replace(position - 1, value.size(), value);
    return line;
}

// Right-aligns the decimal digits in a zero-filled field. For example, zeros(1250, 18) is fourteen
// zeros and then 1250. A value with more digits than width comes back unpadded and longer.
QByteArray zeros(qint64 value, int width) {
    return QByteArray::number(value).rightJustified(width, '0');
}

// One detail record: date goes to positions 143-150, cents to the 18-digit amount at 151-168, kind
// to 169, code to 173-176, history to the 25 columns from 177 and document from 202.
struct Movement {
    QByteArray date; // DDMMAAAA
    qint64 cents;
    // 'D' adds to the trailer's debit total and gets category 105. Any other letter adds to
    // credits and gets 201.
    char kind;
    QByteArray code, history, document;
};

// The defaults describe a consistent statement of one account: it opens at 150000 cents credit on
// 14/03 and closes at 397500 on 15/03, which the March movements reach (150000 - 1250 + 250000 -
// 1250). A case that changes movements or balances without keeping them in step gets the reader's
// balance error.
struct Batch {
    QByteArray agency = "01234", agencyCheck = "5", account = "000000012345", accountCheck = "6";
    QByteArray openingDate = "14032024";
    qint64 opening = 150000;
    // 'D' makes the balance negative, as the overdrawn case shows: a closing of 1980 with sign D
    // renders as -1980.
    char openingSign = 'C';
    QList<Movement> movements;
    QByteArray closingDate = "15032024";
    qint64 closing = 397500;
    char closingSign = 'C';
    // Written at positions 10-11 of the batch header. The expected message for "01" names 04 as
    // the statement service.
    QByteArray service = "04";
};

const QByteArray Company = "22333444000181";

// Returns the records without line ends so cases can edit them by index: 0 is the file header,
// then per batch its header, one detail per movement and its trailer, and last the file trailer.
// One March batch gives 7 lines, indexes 0 to 6. The bank code goes to positions 1-3 of every
// record.
QByteArrayList cnabFile(const QList<Batch> &batches, const QByteArray &bank = "101") {
    QByteArrayList lines{cnabLine({{1, bank},
                                   {4, "0000"},
                                   {8, "0"},
                                   {18, "2"},
                                   {19, Company},
                                   {73, "PADARIA PAO DOURADO LTDA"},
                                   {103, "BANCO PATRIA"},
                                   {143, "2"},
                                   {144, "16032024"},
                                   {152, "101500"},
                                   {158, "000001"},
                                   {164, "089"}})};
    // Lots are numbered from 0001 in written order. The file header uses 0000 and the file trailer
    // 9999.
    int number = 0;
    for (const Batch &batch : batches) {
        const QByteArray lot = zeros(++number, 4);
        // Every record of the batch names the company and the account at the same positions.
        const auto account = [&](char type) {
            // type lands at position 8: '1' for the batch header, '3' for a detail, '5' for the
            // batch trailer.
            return cnabLine({{1, bank},
                             {4, lot},
                             {8, QByteArray(1, type)},
                             {18, "2"},
                             {19, Company},
                             {53, batch.agency},
                             {58, batch.agencyCheck},
                             {59, batch.account},
                             {71, batch.accountCheck}});
        };
        QByteArray header = account('1');
        header.replace(8, 5, "E" + batch.service + "40");
        header.replace(13, 3, "033");
        // Positions 143-173 hold the opening date, the 18-digit balance, the sign at 169, the
        // letter at 170 and the currency. Tests replace that F with P to mark a partial balance.
        header.replace(142, 31, batch.openingDate + zeros(batch.opening, 18) + batch.openingSign + "FBRL");
        lines.append(header);
        // Summed from the movements so the trailer's totals agree with the details unless a case
        // edits them.
        qint64 debits = 0, credits = 0;
        int sequence = 0;
        for (const Movement &m : batch.movements) {
            QByteArray detail = account('3');
            // Positions 9-13 get the sequence within the batch, and 14 the segment letter that the
            // segment T case overwrites.
            detail.replace(8, 6, zeros(++sequence, 5) + "E");
            detail.replace(108, 3, "DPV");
            detail.replace(133, 1, "N");
            detail.replace(134, 8, "29022024"); // the accounting date, which is not the posting date
            // Positions 143-150, the range the date error message quotes.
            detail.replace(142, 8, m.date);
            // Positions 151-168. The blank-in-amount case puts a space at index 160, the eleventh
            // of these digits.
            detail.replace(150, 18, zeros(m.cents, 18));
            detail.replace(168, 4, m.kind + QByteArray(m.kind == 'D' ? "105" : "201"));
            detail.replace(172, 4, m.code);
            // The history is 25 characters wide, whatever bytes its characters take.
            detail.replace(176, 25, m.history + QByteArray(25 - QString::fromUtf8(m.history).size(), ' '));
            // For TARIFA MANUTENÇÃO (17 characters in 19 UTF-8 bytes), the history above gets 8
            // spaces. So 27 bytes fill its 25 columns, and the record is 242 bytes but 240
            // characters.
            detail.replace(201, m.document.size(), m.document);
            lines.append(detail);
            (m.kind == 'D' ? debits : credits) += m.cents;
        }
        QByteArray trailer = account('5');
        trailer.replace(142, 28, batch.closingDate + zeros(batch.closing, 18) + batch.closingSign + "F");
        // Positions 171-176 count the batch's records with header and trailer; three movements
        // give 5, the figure the missing-detail case quotes. 177-194 hold the debit total and
        // 195-212 the credit total.
        trailer.replace(170, 42,
                        zeros(batch.movements.size() + 2, 6) + zeros(debits, 18) + zeros(credits, 18));
        lines.append(trailer);
    }
    // Positions 18-23 and 30-35 both get the batch count. 24-29 get lines.size() + 1, which counts
    // this trailer itself: 7 for one March batch.
    lines.append(cnabLine({{1, bank},
                           {4, "9999"},
                           {8, "9"},
                           {18, zeros(batches.size(), 6)},
                           {24, zeros(lines.size() + 1, 6)},
                           {30, zeros(batches.size(), 6)}}));
    return lines;
}

// Three movements that take 150000 to 397500. The two fees share code and history but differ in
// day, which the overlapping-files test relies on.
const QList<Movement> March = {
    {"14032024", 1250, 'D', "0105", "TARIFA PACOTE", ""},
    {"15032024", 250000, 'C', "0201", "DEPOSITO DINHEIRO AGENCIA", "778899"},
    {"15032024", 1250, 'D', "0105", "TARIFA PACOTE", ""},
};

Batch marchBatch() {
    Batch batch;
    batch.movements = March;
    return batch;
}

// A batch of one day (DDMMAAAA) that opens at `opening` and closes where its movements take it.
Batch dayBatch(const QByteArray &day, qint64 opening, const QList<Movement> &movements) {
    // For example, dayBatch("15032024", 148750, March.mid(1, 1)) closes at 148750 + 250000 =
    // 398750 on the same day.
    Batch batch;
    batch.openingDate = batch.closingDate = day;
    batch.opening = batch.closing = opening;
    batch.movements = movements;
    for (const Movement &movement : movements)
        batch.closing += movement.kind == 'C' ? movement.cents : -movement.cents;
    return batch;
}

// The last record also ends with CRLF. Cases add the end-of-file mark after this or the byte-order
// mark before it.
QByteArray crlf(const QByteArrayList &lines) {
    return lines.join("\r\n") + "\r\n";
}

// Each movement line ends with lN, the 1-based file line of its detail (3 to 5 here). #N counts
// equal movements of a day, as the identical-movements case shows with #1 and #2.
const char MarchOutcome[] =
    "CNAB banco=101 agência=01234-5/012345/5 conta=000000012345-6/0000000123456/6 moeda=BRL\n"
    "período=2024-03-14..2024-03-15 inicial=150000@2024-03-14 final=397500@2024-03-15\n"
    "20240314 D 1250  TARIFA PACOTE (0105) #1|2024-03-14|D|1250||TARIFA PACOTE (0105)|l3\n"
    "20240315 C 250000 778899 DEPOSITO DINHEIRO AGENCIA (0201) #1|2024-03-15|C|250000|778899|DEPOSITO "
    "DINHEIRO AGENCIA (0201)|l4\n"
    "20240315 D 1250  TARIFA PACOTE (0105) #1|2024-03-15|D|1250||TARIFA PACOTE (0105)|l5";

// The file is built only when the case runs. The outcome is either the rendering or the "erro:"
// text, compared after UTF-8 decoding.
struct CnabCase {
    const char *name;
    std::function<QByteArray()> file;
    const char *outcome;
};

const CnabCase cnabCases[] = {
    {"a statement with CRLF line ends and an end-of-file mark",
     [] { return crlf(cnabFile({marchBatch()})) + "\x1a"; }, MarchOutcome},
    {"LF line ends and trailing empty lines", [] { return cnabFile({marchBatch()}).join('\n') + "\n\n\n"; },
     MarchOutcome},
    {"saved by an editor that marks UTF-8", [] { return "\xEF\xBB\xBF" + crlf(cnabFile({marchBatch()})); },
     MarchOutcome},
    {"two batches of one account",
     [] {
         Batch first = marchBatch();
         first.movements = March.mid(0, 1);
         first.closingDate = "14032024";
         first.closing = 148750;
         Batch second = marchBatch();
         second.movements = March.mid(1);
         second.openingDate = "15032024";
         second.opening = 148750;
         return crlf(cnabFile({first, second}));
     },
     "CNAB banco=101 agência=01234-5/012345/5 conta=000000012345-6/0000000123456/6 moeda=BRL\n"
     "período=2024-03-14..2024-03-15 inicial=150000@2024-03-14 final=397500@2024-03-15\n"
     "20240314 D 1250  TARIFA PACOTE (0105) #1|2024-03-14|D|1250||TARIFA PACOTE (0105)|l3\n"
     "20240315 C 250000 778899 DEPOSITO DINHEIRO AGENCIA (0201) #1|2024-03-15|C|250000|778899|DEPOSITO "
     "DINHEIRO AGENCIA (0201)|l6\n"
     "20240315 D 1250  TARIFA PACOTE (0105) #1|2024-03-15|D|1250||TARIFA PACOTE (0105)|l7"},
    {"identical movements of a day, an overdrawn balance and accents in UTF-8",
     [] {
         // From 5000, debits of 990, 990 and 5000 reach -1980, written as 1980 with sign D. The
         // two equal IOF lines get #1 and #2.
         Batch batch = marchBatch();
         batch.movements = {{"15032024", 990, 'D', "0110", "IOF S/ SALDO DEVEDOR", ""},
                            {"15032024", 990, 'D', "0110", "IOF S/ SALDO DEVEDOR", ""},
                            {"15032024", 5000, 'D', "0105", "TARIFA MANUTEN\xC3\x87\xC3\x83O", ""}};
         batch.opening = 5000;
         batch.openingDate = "15032024";
         batch.closing = 1980;
         batch.closingSign = 'D';
         return crlf(cnabFile({batch}));
     },
     "CNAB banco=101 agência=01234-5/012345/5 conta=000000012345-6/0000000123456/6 moeda=BRL\n"
     "período=2024-03-15..2024-03-15 inicial=5000@2024-03-15 final=-1980@2024-03-15\n"
     "20240315 D 990  IOF S/ SALDO DEVEDOR (0110) #1|2024-03-15|D|990||IOF S/ SALDO DEVEDOR (0110)|l3\n"
     "20240315 D 990  IOF S/ SALDO DEVEDOR (0110) #2|2024-03-15|D|990||IOF S/ SALDO DEVEDOR (0110)|l4\n"
     "20240315 D 5000  TARIFA MANUTENÇÃO (0105) #1|2024-03-15|D|5000||TARIFA MANUTENÇÃO (0105)|l5"},
    {"batches of one account in the reverse order of their days",
     [] {
         // The same two batches written second first. Lines keep file order (l3, l4, l7), while
         // period and balances follow the chain 150000, 148750, 397500.
         Batch first = marchBatch();
         first.movements = March.mid(0, 1);
         first.closingDate = "14032024";
         first.closing = 148750;
         Batch second = marchBatch();
         second.movements = March.mid(1);
         second.openingDate = "15032024";
         second.opening = 148750;
         return crlf(cnabFile({second, first}));
     },
     "CNAB banco=101 agência=01234-5/012345/5 conta=000000012345-6/0000000123456/6 moeda=BRL\n"
     "período=2024-03-14..2024-03-15 inicial=150000@2024-03-14 final=397500@2024-03-15\n"
     "20240315 C 250000 778899 DEPOSITO DINHEIRO AGENCIA (0201) #1|2024-03-15|C|250000|778899|DEPOSITO "
     "DINHEIRO AGENCIA (0201)|l3\n"
     "20240315 D 1250  TARIFA PACOTE (0105) #1|2024-03-15|D|1250||TARIFA PACOTE (0105)|l4\n"
     "20240314 D 1250  TARIFA PACOTE (0105) #1|2024-03-14|D|1250||TARIFA PACOTE (0105)|l7"},
    {"a line of another account within a batch",
     [] {
         QByteArrayList lines = cnabFile({marchBatch()});
         lines[3].replace(58, 12, "000000054321");
         return crlf(lines);
     },
     "erro: Linha 4 do arquivo CNAB: o lançamento é da agência 01234-5, conta 000000054321-6, e o lote da "
     "agência 01234-5, conta 000000012345-6; importe um arquivo por conta."},
    {"a line of another agency whose account is left blank",
     [] {
         // Changes the agency (53-57) and blanks the account with its check digit (59-71). The
         // message shows the blank account as the batch's, so only the agency differs.
         QByteArrayList lines = cnabFile({marchBatch()});
         lines[3].replace(52, 5, "09999");
         lines[3].replace(58, 13, QByteArray(13, ' '));
         return crlf(lines);
     },
     "erro: Linha 4 do arquivo CNAB: o lançamento é da agência 09999-5, conta 000000012345-6, e o lote da "
     "agência 01234-5, conta 000000012345-6; importe um arquivo por conta."},
    {"lines that leave the agency or the account blank are the batch's",
     [] {
         QByteArrayList lines = cnabFile({marchBatch()});
         lines[2].replace(52, 6, QByteArray(6, ' '));
         lines[3].replace(58, 13, QByteArray(13, ' '));
         return crlf(lines);
     },
     MarchOutcome},
    {"batches of two accounts",
     [] {
         // A second batch with another account at the same agency, so the error names both
         // accounts.
         Batch other = marchBatch();
         other.account = "000000054321";
         return crlf(cnabFile({marchBatch(), other}));
     },
     "erro: O arquivo traz extratos de mais de uma conta (agência 01234-5, conta 000000012345-6 e agência "
     "01234-5, conta 000000054321-6); importe um arquivo por conta."},
    {"a line two columns short",
     [] {
         QByteArrayList lines = cnabFile({marchBatch()});
         lines[2].chop(2);
         return crlf(lines);
     },
     "erro: Linha 3 do arquivo CNAB tem 238 caracteres; o layout exige 240."},
    {"a batch of collection (service 01), not of statement",
     [] {
         Batch batch = marchBatch();
         batch.service = "01";
         return crlf(cnabFile({batch}));
     },
     "erro: Linha 2 do arquivo CNAB: o lote não é de extrato para conciliação bancária (tipo de serviço "
     "“01”; o "
     "extrato é 04)."},
    {"amounts whose sum no total could hold",
     [] {
         Batch batch = marchBatch();
         batch.movements = QList<Movement>(10, March[0]);
         QByteArrayList lines = cnabFile({batch});
         // Indexes 2 to 11 are the ten details.
         for (int detail = 2; detail < 12; ++detail)
             lines[detail].replace(150, 18, QByteArray(18, '9'));
         return crlf(lines);
     },
     "erro: Linha 12 do arquivo CNAB: os lançamentos do lote somam mais do que um extrato pode informar."},
    {"a detail of segment T",
     [] {
         QByteArrayList lines = cnabFile({marchBatch()});
         lines[3][13] = 'T';
         return crlf(lines);
     },
     "erro: Linha 4 do arquivo CNAB: segmento “T”; o extrato para conciliação só tem detalhes do segmento "
     "E."},
    {"an amount with a blank in it",
     [] {
         // Index 160 is position 161, hence the blank after ten zeros in the quoted value.
         QByteArrayList lines = cnabFile({marchBatch()});
         lines[2][160] = ' ';
         return crlf(lines);
     },
     "erro: Linha 3 do arquivo CNAB: o campo valor do lançamento (posições 151 a 168) tem “0000000000 "
     "0001250”, "
     "que não é um valor (só algarismos, com os centavos nos dois últimos)."},
    {"a posting date that is no day",
     [] {
         // 31/02/2024 is no calendar day, though every character is a digit.
         QByteArrayList lines = cnabFile({marchBatch()});
         lines[3].replace(142, 8, "31022024");
         return crlf(lines);
     },
     "erro: Linha 4 do arquivo CNAB: o campo data do lançamento (posições 143 a 150) tem “31022024”, que não "
     "é "
     "uma data DDMMAAAA."},
    {"a movement that is neither debit nor credit",
     [] {
         QByteArrayList lines = cnabFile({marchBatch()});
         lines[4][168] = 'X';
         return crlf(lines);
     },
     "erro: Linha 5 do arquivo CNAB: o campo tipo do lançamento (posições 169 a 169) tem “X”, que não é D "
     "(débito) nem C (crédito)."},
    {"a detail the trailer's debit total does not count",
     [] {
         // Index 5 is the batch trailer. Its debit total becomes 1250 while the two fees add up to
         // 2500.
         QByteArrayList lines = cnabFile({marchBatch()});
         lines[5].replace(176, 18, zeros(1250, 18));
         return crlf(lines);
     },
     "erro: Linha 6 do arquivo CNAB: o trailer informa débitos de R$ 12,50, mas o arquivo tem R$ 25,00; o "
     "arquivo parece incompleto ou alterado."},
    {"a closing balance that is not the opening one with the lines",
     [] {
         // 1000000 plus the net 247500 of the movements gives 1247500 (R$ 12.475,00), not the
         // stated 5 cents.
         Batch batch = marchBatch();
         batch.opening = 1000000;
         batch.closing = 5;
         return crlf(cnabFile({batch}));
     },
     "erro: Linha 6 do arquivo CNAB: o trailer informa saldo final de R$ 0,05, mas o saldo inicial do lote "
     "(linha 2), R$ 10.000,00, com os lançamentos do lote dá R$ 12.475,00; o arquivo parece incompleto ou "
     "alterado."},
    {"a closing balance dated before the opening one",
     [] {
         Batch batch = marchBatch();
         batch.openingDate = "16032024";
         return crlf(cnabFile({batch}));
     },
     "erro: Linha 6 do arquivo CNAB: o saldo final do lote é de 15/03/2024, antes do saldo inicial (linha "
     "2), de 16/03/2024; o arquivo parece alterado."},
    {"a batch that opens where none of the account's closed",
     [] {
         return crlf(cnabFile(
             {dayBatch("15032024", 5000000, March.mid(1)), dayBatch("14032024", 150000, March.mid(0, 1))}));
     },
     "erro: Linha 2 do arquivo CNAB: o lote abre em 15/03/2024 com saldo de R$ 50.000,00, mas o lote que "
     "fecha antes dele (linha 8) fecha em 14/03/2024 com R$ 1.487,50; faltam lançamentos entre os dois "
     "lotes ou o arquivo foi alterado."},
    {"an overdrawn batch whose closing balance is stated as a credit",
     [] {
         // 100 - 500 = -400, yet the trailer states 400 with sign C.
         Batch batch = marchBatch();
         batch.opening = 100;
         batch.movements = {{"15032024", 500, 'D', "0105", "TARIFA", ""}};
         batch.closing = 400;
         return crlf(cnabFile({batch}));
     },
     "erro: Linha 4 do arquivo CNAB: o trailer informa saldo final de R$ 4,00, mas o saldo inicial do lote "
     "(linha 2), R$ 1,00, com os lançamentos do lote dá R$ -4,00; o arquivo parece incompleto ou "
     "alterado."},
    {"one day in two batches, the day's last written first",
     [] {
         // Morning goes 148750 to 398750, where evening opens; evening closes at 397500. Written
         // evening first, the lines are l3 and l6, but the statement opens at 148750.
         const Batch morning = dayBatch("15032024", 148750, March.mid(1, 1));
         const Batch evening = dayBatch("15032024", 398750, March.mid(2));
         return crlf(cnabFile({evening, morning}));
     },
     "CNAB banco=101 agência=01234-5/012345/5 conta=000000012345-6/0000000123456/6 moeda=BRL\n"
     "período=2024-03-15..2024-03-15 inicial=148750@2024-03-15 final=397500@2024-03-15\n"
     "20240315 D 1250  TARIFA PACOTE (0105) #1|2024-03-15|D|1250||TARIFA PACOTE (0105)|l3\n"
     "20240315 C 250000 778899 DEPOSITO DINHEIRO AGENCIA (0201) #1|2024-03-15|C|250000|778899|DEPOSITO "
     "DINHEIRO AGENCIA (0201)|l6"},
    {"CR CR LF line ends, as a transfer that added its own leaves them",
     [] { return cnabFile({marchBatch()}).join("\r\r\n") + "\r\r\n"; }, MarchOutcome},
    {"the account's check digit where the agency and account's goes",
     [] {
         // Blanks position 71 and writes 6 at index 71, position 72. The loop covers indexes 1 to
         // size-2: every record but the file header and file trailer.
         Batch batch = marchBatch();
         batch.accountCheck = " ";
         QByteArrayList lines = cnabFile({batch});
         for (qsizetype line = 1; line + 1 < lines.size(); ++line)
             lines[line][71] = '6';
         return crlf(lines);
     },
     MarchOutcome},
    {"a file trailer of another bank",
     [] {
         QByteArrayList lines = cnabFile({marchBatch()});
         lines.last().replace(0, 3, "202");
         return crlf(lines);
     },
     "erro: Linha 7 do arquivo CNAB: o registro é do banco 202, e o arquivo do banco 101."},
    {"a batch that opens before the batch before it closed",
     [] {
         Batch period = marchBatch();
         period.openingDate = "13032024";
         Batch later = marchBatch();
         later.openingDate = "14032024";
         later.opening = 397500;
         later.movements = {{"15032024", 500, 'D', "0105", "TARIFA", ""}};
         later.closing = 397000;
         return crlf(cnabFile({period, later}));
     },
     "erro: Linha 7 do arquivo CNAB: o lote abre em 14/03/2024, antes de 15/03/2024, quando fecha o lote "
     "anterior (linha 6); o arquivo parece alterado."},
    {"a detail of another bank",
     [] {
         QByteArrayList lines = cnabFile({marchBatch()});
         lines[3].replace(0, 3, "202");
         return crlf(lines);
     },
     "erro: Linha 4 do arquivo CNAB: o registro é do banco 202, e o arquivo do banco 101."},
    {"a batch missing one of its details",
     [] {
         QByteArrayList lines = cnabFile({marchBatch()});
         lines.removeAt(3);
         return crlf(lines);
     },
     "erro: Linha 5 do arquivo CNAB: o trailer informa um lote de 5 registros, mas o arquivo tem 4; o "
     "arquivo "
     "parece incompleto ou alterado."},
    {"a file cut after a detail", [] { return crlf(cnabFile({marchBatch()}).mid(0, 4)); },
     "erro: O arquivo CNAB termina sem o trailer de arquivo (registro 9): o arquivo parece incompleto."},
    {"a record after the file trailer",
     [] {
         QByteArrayList lines = cnabFile({marchBatch()});
         lines.append(lines[2]);
         return crlf(lines);
     },
     "erro: Linha 8 do arquivo CNAB: há registros depois do trailer de arquivo (tipo 9)."},
    {"a file that starts with a batch header", [] { return crlf(cnabFile({marchBatch()}).mid(1)); },
     "erro: Arquivo não reconhecido como extrato OFX ou CNAB 240."},
};

TEST(Cnab240Reader, ReadsStatementsWrittenFromTheLayoutOrSaysWhatIsWrong) {
    for (const CnabCase &c : cnabCases) {
        // Names the failing case in the gtest output while the loop goes on.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(outcomeOf(c.file()), QString::fromUtf8(c.outcome));
    }
}

// A day's batches chain in the one order their balances allow, though another one of them opens where the day
// before closed too: a day's last batch written before a batch that moved nothing.
TEST(Cnab240Reader, ADaysBatchesChainInTheOrderTheirBalancesAllow) {
    // Before closes at 100100, where last and nothingMoved both open. Last ends at 100400 and
    // nothingMoved at 100100, so only before, nothingMoved, last chains all three, though last is
    // written second.
    const Batch before = dayBatch("14032024", 100000, {{"14032024", 100, 'C', "0201", "DEPOSITO", ""}});
    const Batch last = dayBatch("15032024", 100100, {{"15032024", 300, 'C', "0201", "DEPOSITO", ""}});
    const Batch nothingMoved =
        dayBatch("15032024", 100100,
                 {{"15032024", 50, 'C', "0201", "ESTORNO", ""}, {"15032024", 50, 'D', "0105", "TARIFA", ""}});
    const BankStatement statement = readStatement(crlf(cnabFile({before, last, nothingMoved})));
    // One line from before, one from last and two from nothingMoved.
    EXPECT_EQ(statement.lines.size(), 4);
    ASSERT_TRUE(statement.opening && statement.closing);
    EXPECT_EQ(statement.opening->cents, 100000);
    EXPECT_EQ(statement.closing->cents, 100400);
}

// Of a day's batches, one moved nothing (a partial closing, or a credit and a debit that even out): the file
// reads alike whichever of them it writes first.
TEST(Cnab240Reader, ADayReadsAlikeWhicheverOfItsBatchesComesFirst) {
    // Before takes 100000 to 150000. On 14/03 fee, still and evened all open at 150000. The quiet
    // ones close there too and fee closes at 148750, so a quiet batch must come before fee.
    const Batch before = dayBatch("13032024", 100000, {{"13032024", 50000, 'C', "0201", "DEPOSITO", ""}});
    const Batch fee = dayBatch("14032024", 150000, {{"14032024", 1250, 'D', "0105", "TARIFA PACOTE", ""}});
    const Batch still = dayBatch("14032024", 150000, {});
    const Batch evened = dayBatch(
        "14032024", 150000,
        {{"14032024", 1000, 'C', "0201", "ESTORNO", ""}, {"14032024", 1000, 'D', "0105", "TARIFA", ""}});
    // Run once for an empty batch and once for a credit and debit that cancel.
    for (const Batch &quiet : {still, evened}) {
        const QString inDayOrder = outcomeOf(crlf(cnabFile({before, quiet, fee})));
        EXPECT_FALSE(inDayOrder.startsWith(u"erro")) << inDayOrder.toStdString();
        const QString swapped = outcomeOf(crlf(cnabFile({before, fee, quiet})));
        EXPECT_FALSE(swapped.startsWith(u"erro")) << swapped.toStdString();
        // Section 1 is the second line: the period with opening and closing balances.
        EXPECT_EQ(swapped.section(u'\n', 1, 1), inDayOrder.section(u'\n', 1, 1))
            << "the same period and balances";
    }
}

// A day that comes back to the balance it left, the file's only day, its batches written last first: the
// statement opens with the batch the bank marks as opening the day ("F" in position 170; "P", partial, in
// the other).
TEST(Cnab240Reader, AnOnlyDayThatComesBackToItsBalanceOpensWithTheBatchMarkedFirst) {
    // Credit goes 1000000 to 1010000 and reversal back, so each opens where the other closes and
    // the balances alone allow either start.
    const Batch credit =
        dayBatch("15032024", 1000000, {{"15032024", 10000, 'C', "0201", "TED RECEBIDA", ""}});
    const Batch reversal =
        dayBatch("15032024", 1010000, {{"15032024", 10000, 'D', "0105", "ESTORNO TED", ""}});
    QByteArrayList lines = cnabFile({reversal, credit});
    // lines[1] is the header of reversal, the first batch written; index 169 is position 170.
    lines[1][169] = 'P'; // the reversal's batch opens at a partial balance
    const BankStatement statement = readStatement(crlf(lines));
    ASSERT_TRUE(statement.opening && statement.closing);
    // Starting from reversal would have given 1010000 here.
    EXPECT_EQ(statement.opening->cents, 1000000);
    EXPECT_EQ(statement.closing->cents, 1000000);
}

// A bank that opens each day's first batch at the day before's final balance, dated the day before and marked
// "F": Thursday's afternoon batch (a transfer and its return) and Friday's, which moved nothing, both open on
// Thursday; the file is read in the one order the dates allow. Of eleven batches alike and one more, each
// order of the alike ones is tried once: refused at once when the one more opens where none closed, read at
// once when it opens the day.
TEST(Cnab240Reader, BatchesFollowEachOtherByTheirDatesAsByTheirBalances) {
    // Afternoon and friday both open 07/03 at 1000000 and close at it. Only friday's closing date,
    // 08/03, orders them.
    const Batch afternoon = dayBatch("07032024", 1000000,
                                     {{"07032024", 10000, 'C', "0201", "TED RECEBIDA", ""},
                                      {"07032024", 10000, 'D', "0105", "DEVOLUCAO TED", ""}});
    Batch friday = dayBatch("07032024", 1000000, {});
    friday.closingDate = "08032024";
    QByteArrayList lines = cnabFile({afternoon, friday});
    lines[1][169] = 'P';
    const BankStatement statement = readStatement(crlf(lines));
    ASSERT_TRUE(statement.opening && statement.closing);
    EXPECT_EQ(statement.closing->date, QDate(2024, 3, 8));

    // Eleven batches stay at 1050000 on 06/03, and the twelfth opens at 1070000, a balance none
    // closes at. If the alike ones were told apart, there would be 11! = 39,916,800 orders of
    // them.
    QList<Batch> day(11, dayBatch("06032024", 1050000, {}));
    day.append(dayBatch("06032024", 1070000, {{"06032024", 100, 'C', "0201", "DEPOSITO", ""}}));
    EXPECT_TRUE(outcomeOf(crlf(cnabFile(day))).contains(u"faltam lançamentos entre os dois lotes"));
    // The same eleven after the day's opening batch, written last: read.
    day.last() = dayBatch("06032024", 1040000, {{"06032024", 10000, 'C', "0201", "DEPOSITO", ""}});
    const QString read = outcomeOf(crlf(cnabFile(day)));
    EXPECT_TRUE(read.contains(u"inicial=1040000@2024-03-06 final=1050000@2024-03-06")) << read.toStdString();
}

TEST(Cnab240Reader, ReadsTheSameTextFromCp1252Bytes) {
    Batch batch = marchBatch();
    // The two bytes \xC7\xC3 are not valid UTF-8; the expected description reads them as Ç and Ã.
    batch.movements[0].history = "TARIFA MANUTEN\xC7\xC3O";
    const BankStatement statement = readStatement(crlf(cnabFile({batch})));
    // value(0) yields a default line when none was read, so an empty statement fails the
    // comparison.
    EXPECT_EQ(statement.lines.value(0).description, QStringLiteral("TARIFA MANUTENÇÃO (0105)"));
}

// The key of a second import: the lines of a day that two files share get the same ids in both, though
// their sequence numbers and lines in the files differ.
TEST(Cnab240Reader, LinesThatOverlappingFilesShareKeepTheirIds) {
    // First spans 14-15/03 like March. Second spans 15-16/03: 148750 + 250000 - 1250 - 700 =
    // 396800.
    Batch first = marchBatch();
    Batch second = marchBatch();
    second.movements = March.mid(1) + QList<Movement>{{"16032024", 700, 'D', "0105", "TARIFA PACOTE", ""}};
    second.openingDate = "15032024";
    second.opening = 148750;
    second.closingDate = "16032024";
    second.closing = 396800;
    const BankStatement a = readStatement(crlf(cnabFile({first})));
    const BankStatement b = readStatement(crlf(cnabFile({second})));
    ASSERT_EQ(a.lines.size(), 3);
    ASSERT_EQ(b.lines.size(), 3);
    EXPECT_EQ(b.lines[0].bankId, a.lines[1].bankId);
    EXPECT_EQ(b.lines[1].bankId, a.lines[2].bankId);
    // Both are TARIFA PACOTE debits, but 700 on 16/03 against 1250 on 14/03.
    EXPECT_NE(b.lines[2].bankId, a.lines[0].bankId);
    EXPECT_NE(a.contentKey, b.contentKey);
}

// The demo's banks register agencies and accounts each in its own way (CONTCORR: with or without the check
// digit, which the CNAB file always writes apart); the statement finds the account either way.
struct DemoAccountCase {
    QByteArray bank, agency, agencyCheck, account, accountCheck;
    const char *registeredAgency, *registeredAccount;
};

// For bank 101, the registered 123456789 is 000012345678 without leading zeros, followed by its
// check digit 9. Bank 303 has a blank agency check digit and registers 0777.
const DemoAccountCase demoAccounts[] = {
    {"101", "04321", "7", "000012345678", "9", "43217", "123456789"},
    {"202", "00042", "1", "000007654321", "0", "00421", "76543210"},
    {"303", "00777", " ", "000000012345", "6", "0777", "123456"},
};

TEST(Cnab240Reader, FindsTheDemoBanksAccountsByDigits) {
    for (const DemoAccountCase &c : demoAccounts) {
        SCOPED_TRACE(c.bank.constData());
        Batch batch = marchBatch();
        batch.agency = c.agency;
        batch.agencyCheck = c.agencyCheck;
        batch.account = c.account;
        batch.accountCheck = c.accountCheck;
        const StatementAccount account = readStatement(crlf(cnabFile({batch}, c.bank))).account;
        EXPECT_EQ(account.bankCode, QString::fromLatin1(c.bank));
        EXPECT_TRUE(account.matches(QString::fromLatin1(c.bank), QString::fromUtf8(c.registeredAgency),
                                    QString::fromUtf8(c.registeredAccount)));
        // Prefixing 99 gives a different account number, which must not match.
        EXPECT_FALSE(account.matches(QString::fromLatin1(c.bank), QString::fromUtf8(c.registeredAgency),
                                     QStringLiteral("99") + QString::fromUtf8(c.registeredAccount)));
    }
}

// A file is known by its content: the copy whose line ends a transfer changed is the same file.
TEST(Cnab240Reader, KnowsAFileByItsContentWhateverItsLineEnds) {
    const QByteArrayList lines = cnabFile({marchBatch()});
    // The key must be the same for CRLF with the end-of-file mark, LF only and CR only.
    const QByteArray key = readStatement(crlf(lines) + "\x1a").contentKey;
    EXPECT_EQ(readStatement(lines.join('\n')).contentKey, key);
    EXPECT_EQ(readStatement(lines.join('\r')).contentKey, key);
    QByteArrayList changed = lines;
    // The first fee becomes 1251, the debit total 2501 and the closing 397499. The file stays
    // consistent and readable but differs by one cent, so its key must differ.
    changed[2].replace(160, 8, "00001251");
    changed[5].replace(176, 18, zeros(2501, 18));
    changed[5].replace(150, 18, zeros(397499, 18));
    EXPECT_NE(readStatement(crlf(changed)).contentKey, key);
}

} // namespace
} // namespace bco::statements
