/*
 * Reads a stored bank entry (a MOVBANCARIO movement joined to its credit or debit record) and
 * works out what it is tied to, so callers can refuse to change or delete an entry that other
 * records depend on, or one another operator wrote after a list was loaded. findEntryWhere builds
 * one SELECT from the entry kind's column names, optionally locks the movement, and fills a
 * StoredEntry from the matching row. findEntry and findEntryByNumber pick the entry by movement
 * and number or by number alone. linksOf runs six link helpers in a fixed order and collects
 * Portuguese descriptions. refusalByLinks turns the first blocking link kind into a refusal, and
 * the version helpers compare a listed version with the stored one.
 */
#include "server/ledger/stored_entry.h"

#include "server/ledger/open_items.h"
#include "server/ledger/result_rows.h"
#include "server/storage/money.h"
#include "server/transport/access.h"

namespace bco::server {

namespace {

// Formats a date as two-digit day, two-digit month and four-digit year separated by slashes, the
// form every description in this file uses.
QString day(QDate date) {
    return date.toString(u"dd/MM/yyyy");
}

// The returned invoices and the advances the entry used, each with what it used of it.
void usedItems(Sql &sql, const StoredEntry &entry, QList<EntryLink> &links) {
    // For each of the four open-item kinds, the use table U is joined to the item table A on all
    // key columns and filtered to this entry's account and movement. Each row yields the item's
    // keys, its date and the amount this entry used (U.VRUTILIZADO).
    for (const OpenItemKind *kind :
         {&customerReturns, &supplierReturns, &customerAdvances, &supplierAdvances}) {
        // With keys {a, b}, the select list becomes "A.a, A.b" and the join becomes "A.a = U.a AND
        // A.b = U.b".
        const QStringList keys = kind->keyColumns();
        QStringList joined;
        for (const QString &key : keys)
            joined.append(QStringLiteral("A.%1 = U.%1").arg(key));
        // The row holds the keys at indexes 0 to columns-1, the item's date at columns and the
        // used amount at columns+1; the reads below depend on this layout.
        const auto columns = static_cast<int>(keys.size());
        // Every kind's key is the branch, then the item's number (an advance's with its sequence and
        // instalment, which tell two instalments of one advance apart).
        sql.forEach(QStringLiteral("SELECT %1, A.%2, U.VRUTILIZADO FROM %3 U JOIN %4 A ON %5 "
                                   "WHERE U.CDREDUCONT = :conta AND U.NRMOVBANC = :movimento ORDER BY %1")
                        .arg(QStringLiteral("A.") + keys.join(u", A."), OpenItemKind::column(kind->date),
                             OpenItemKind::column(kind->useTable), OpenItemKind::column(kind->table),
                             joined.join(u" AND ")),
                    {{QStringLiteral("conta"), entry.account}, {QStringLiteral("movimento"), entry.movement}},
                    [&](const SqlRow &row) {
                        // The kind's name is capitalised because it starts the sentence.
                        QString item = QString::fromUtf8(kind->name);
                        item[0] = item[0].toUpper();
                        QStringList number;
                        // Index 0, the branch, is skipped because it is reported separately. Key
                        // values "123", "1" and "2" after the branch give the number "123/1/2".
                        for (int column = 1; column < columns; ++column)
                            number.append(row.text(column));
                        // Both return kinds map to ReturnedInvoice, and both advance kinds map to
                        // Advance, because refusalKey treats them differently.
                        links.append({kind == &customerReturns || kind == &supplierReturns
                                          ? EntryLink::Kind::ReturnedInvoice
                                          : EntryLink::Kind::Advance,
                                      QStringLiteral("%1 %2 da filial %3, de %4: o lançamento usou %5.")
                                          .arg(item, number.join(u'/'), row.text(0), day(row.date(columns)),
                                               amountText(row.integer(columns + 1)))});
                    });
    }
}

// Only credits can have discounted slips. Slips in BOLETODESC are matched by the entry's number
// (NRMOVICRED), not by its movement, and are listed by branch, then slip number.
void discountedSlips(Sql &sql, const StoredEntry &entry, QList<EntryLink> &links) {
    if (!entry.kind->isCredit())
        return;
    sql.forEach(QStringLiteral("SELECT CDFILIAL, NRLANBOLREC, DTVENCBOLE, VRBOLETO FROM BOLETODESC "
                               "WHERE CDREDUCONT = :conta AND NRMOVICRED = :numero ORDER BY 1, 2"),
                {{QStringLiteral("conta"), entry.account}, {QStringLiteral("numero"), entry.number}},
                [&](const SqlRow &row) {
                    links.append(
                        {EntryLink::Kind::DiscountedSlip,
                         QStringLiteral("Boleto descontado %1 da filial %2, vencimento %3, valor %4.")
                             .arg(row.text(1), row.text(0), day(row.date(2)), amountText(row.integer(3)))});
                });
}

// With no loan on the movement nothing is added. Otherwise a link is always added: it carries the
// bare loan number if EMPRESTIMO has no row, and a type of "L" is worded as leasing.
void loan(Sql &sql, const StoredEntry &entry, QList<EntryLink> &links) {
    if (entry.loan.isEmpty())
        return;
    QString description = QStringLiteral("Empréstimo %1.").arg(entry.loan);
    sql.forEach(
        QStringLiteral(
            "SELECT IDTIPOEMPR, DSEMPRESTIMO, DTCONTRATO FROM EMPRESTIMO WHERE NRSEQUENCIALEMP = :emp"),
        {{QStringLiteral("emp"), entry.loan}}, [&](const SqlRow &row) {
            // Each row overwrites the description, so the last row read is the one kept.
            description =
                QStringLiteral("%1 %2 (%3), contratado em %4.")
                    .arg(row.text(0) == u"L" ? QStringLiteral("Leasing") : QStringLiteral("Empréstimo"),
                         entry.loan, row.text(1), day(row.date(2)));
        });
    links.append({EntryLink::Kind::Loan, description});
}

// Follows the same pattern as loan: a link is always added when the movement names a compensation,
// and the COMPENSACAO row only enriches its text.
void compensation(Sql &sql, const StoredEntry &entry, QList<EntryLink> &links) {
    if (entry.compensation.isEmpty())
        return;
    QString description = QStringLiteral("Compensação %1.").arg(entry.compensation);
    sql.forEach(
        QStringLiteral("SELECT DTCOMPENSACAO, DSCOMPENSACAO FROM COMPENSACAO WHERE NRCOMPENSACAO = :comp"),
        {{QStringLiteral("comp"), entry.compensation}}, [&](const SqlRow &row) {
            description = QStringLiteral("Compensação %1 de %2 (%3).")
                              .arg(entry.compensation, day(row.date(0)), row.text(1));
        });
    links.append({EntryLink::Kind::Compensation, description});
}

// Where a statement line is: its statement, number and date.
QString statementLine(Sql &sql, const QString &account, const QString &statement, const QString &line) {
    // Without a MOVEXTRATO row, the text stays "extrato S, linha L" with no date; a row found
    // appends " de <day>".
    QString where = QStringLiteral("extrato %1, linha %2").arg(statement, line);
    sql.forEach(
        QStringLiteral("SELECT DTMOVEXTR FROM MOVEXTRATO WHERE CDREDUCONT = :conta AND CDSEQUEXBA = :extrato "
                       "AND NRSEQMOVREBA = :linha"),
        {{QStringLiteral("conta"), account},
         {QStringLiteral("extrato"), statement},
         {QStringLiteral("linha"), line}},
        [&](const SqlRow &row) { where += QStringLiteral(" de %1").arg(day(row.date(0))); });
    return where;
}

// Only reconciled entries are checked. The link lists the other movements of the same account
// reconciled to the same statement line; if there are none, no link is added.
void sharedReconciliation(Sql &sql, const StoredEntry &entry, QList<EntryLink> &links) {
    if (!entry.reconciled())
        return;
    QStringList others;
    sql.forEach(QStringLiteral(
                    "SELECT NRMOVBANC FROM MOVBANCARIO WHERE CDREDUCONT = :conta AND CDSEQUEXBA = :extrato "
                    "AND NRSEQMOVREBA = :linha AND NRMOVBANC <> :movimento ORDER BY NRMOVBANC"),
                {{QStringLiteral("conta"), entry.account},
                 {QStringLiteral("extrato"), entry.statement},
                 {QStringLiteral("linha"), entry.statementLine},
                 {QStringLiteral("movimento"), entry.movement}},
                [&](const SqlRow &row) { others.append(row.text(0)); });
    if (others.isEmpty())
        return;
    // statementLine runs its query only after the query above has finished, so two queries never
    // overlap on one connection.
    links.append({EntryLink::Kind::SharedReconciliation,
                  QStringLiteral("Conciliado no %1, junto com o(s) movimento(s) %2.")
                      .arg(statementLine(sql, entry.account, entry.statement, entry.statementLine),
                           others.join(QStringLiteral(", ")))});
}

// Applies to a reversal: its origin movement counts only if it is reconciled, meaning both
// statement columns are non-null.
void reconciledOrigin(Sql &sql, const StoredEntry &entry, QList<EntryLink> &links) {
    if (entry.origin.isEmpty())
        return;
    // Read whole before the statement line is looked up: PostgreSQL's driver reads one query at a time.
    QStringList reconciliation;
    sql.forEach(
        QStringLiteral("SELECT CDSEQUEXBA, NRSEQMOVREBA FROM MOVBANCARIO WHERE CDREDUCONT = :conta "
                       "AND NRMOVBANC = :origem AND CDSEQUEXBA IS NOT NULL AND NRSEQMOVREBA IS NOT NULL"),
        {{QStringLiteral("conta"), entry.account}, {QStringLiteral("origem"), entry.origin}},
        [&](const SqlRow &row) {
            reconciliation = {row.text(0), row.text(1)};
        });
    if (reconciliation.isEmpty())
        return;
    links.append(
        {EntryLink::Kind::ReconciledReversalOrigin,
         QStringLiteral("Estorno do movimento %1, conciliado no %2.")
             .arg(entry.origin, statementLine(sql, entry.account, reconciliation[0], reconciliation[1]))});
}

} // namespace

namespace {

// The entry of `kind` in `account` that `condition` (over M, the movement, and R, the record) picks.
std::optional<StoredEntry> findEntryWhere(Sql &sql, const EntryKind &kind, const QString &account,
                                          const QString &condition, SqlParams params, bool forWriting) {
    // Stays empty when no row matches. If several rows match, each overwrites the last, so the
    // last row wins.
    std::optional<StoredEntry> found;
    const auto column = EntryKind::column;
    QString statement = QStringLiteral(
        "SELECT R.%date, R.%value, M.CDSEQUEXBA, M.NRSEQMOVREBA, M.NRMOVBANCORIG, M.NRSEQUENCIALEMP, "
        "M.NRCOMPENSACAO, R.CDEMPRESA, R.%type, R.NRLANCCONT, R.NRCHEQUE, R.CDCENTCUST, M.NRMOVBANC, "
        "R.%number, "
        "M.NRVERSAO, R.%description, R.CDFILIAL, R.CDCLIENTE, R.CDFORNECED, "
        "(SELECT T.%typeName FROM %typeTable T WHERE T.%type = R.%type) "
        "FROM MOVBANCARIO M JOIN %table R ON R.CDREDUCONT = M.CDREDUCONT AND R.NRMOVBANC = M.NRMOVBANC "
        "WHERE M.CDREDUCONT = :conta AND ");
    // %typeName and %typeTable must be replaced before %type, because %type is their prefix.
    // Replacing %type first would leave the type column followed by "Name" or "Table".
    statement.replace(QStringLiteral("%date"), column(kind.date))
        .replace(QStringLiteral("%value"), column(kind.value))
        .replace(QStringLiteral("%typeName"), column(kind.typeName))
        .replace(QStringLiteral("%typeTable"), column(kind.typeTable))
        .replace(QStringLiteral("%type"), column(kind.type))
        .replace(QStringLiteral("%number"), column(kind.number))
        .replace(QStringLiteral("%description"), column(kind.description))
        .replace(QStringLiteral("%table"), column(kind.table));
    // The caller's condition follows the trailing "AND". :conta is always added here, so callers
    // bind only their own parameters but may still use :conta.
    statement += condition;
    params.push_back({QStringLiteral("conta"), account});
    // Only the movement is held: every call that writes an existing entry takes its movement first. It is
    // taken by a statement of its own: a statement that waited for the lock reads the movement as its
    // holder left it but the record as it was before, so that a debit whose cheque was recorded meanwhile
    // would read without it. The read that follows sees every write committed before the lock was had.
    // The read holds it too, should the movement have come into being between the two statements.
    const QString lock = forWriting ? sql.forUpdate(u"M") : QString();
    // This first run only takes the lock; its rows are discarded.
    if (!lock.isEmpty())
        sql.forEach(statement + lock, params, [](const SqlRow &) {});
    // The column indexes follow the select list above, so changing that list means changing these
    // reads too.
    sql.forEach(statement + lock, params, [&](const SqlRow &row) {
        StoredEntry entry;
        entry.kind = &kind;
        entry.account = account;
        entry.date = row.date(0);
        entry.cents = row.integer(1);
        entry.statement = row.text(2);
        entry.statementLine = row.text(3);
        entry.origin = row.text(4);
        entry.loan = row.text(5);
        entry.compensation = row.text(6);
        entry.company = row.text(7);
        entry.type = row.text(8);
        entry.accountingNumber = row.text(9);
        entry.cheque = row.text(10);
        entry.costCentre = row.text(11);
        entry.movement = row.text(12);
        entry.number = row.text(13);
        entry.version = row.integer(14);
        entry.description = row.text(15);
        entry.branch = row.text(16);
        entry.customer = row.text(17);
        entry.supplier = row.text(18);
        entry.typeName = row.text(19);
        found = entry;
    });
    return found;
}

} // namespace

// Selects the record by both its movement and the kind's number column.
std::optional<StoredEntry> findEntry(Sql &sql, const EntryKind &kind, const QString &account,
                                     const QString &movement, const QString &number, bool forWriting) {
    return findEntryWhere(
        sql, kind, account,
        QStringLiteral("M.NRMOVBANC = :movimento AND R.%1 = :numero").arg(EntryKind::column(kind.number)),
        {{QStringLiteral("movimento"), movement}, {QStringLiteral("numero"), number}}, forWriting);
}

// Selects by number alone on the record's own account, using the :conta that findEntryWhere binds.
std::optional<StoredEntry> findEntryByNumber(Sql &sql, const EntryKind &kind, const QString &account,
                                             const QString &number, bool forWriting) {
    return findEntryWhere(
        sql, kind, account,
        QStringLiteral("R.CDREDUCONT = :conta AND R.%1 = :numero").arg(EntryKind::column(kind.number)),
        {{QStringLiteral("numero"), number}}, forWriting);
}

// The order matters: refusalByLinks stops at the first blocking kind, so earlier kinds decide the
// refusal message.
QList<EntryLink> linksOf(Sql &sql, const StoredEntry &entry) {
    QList<EntryLink> links;
    usedItems(sql, entry, links);
    discountedSlips(sql, entry, links);
    loan(sql, entry, links);
    compensation(sql, entry, links);
    sharedReconciliation(sql, entry, links);
    reconciledOrigin(sql, entry, links);
    return links;
}

// An empty key means this kind of link does not block the action. Discounted slips and reconciled
// reversal origins use one key whether the entry is being deleted or changed.
QString refusalKey(EntryLink::Kind kind, bool deleting) {
    switch (kind) {
    case EntryLink::Kind::ReturnedInvoice:
        // Deleting the entry gives the returned invoice back; changing it would settle it anew.
        return deleting ? QString() : QStringLiteral("Devo_NAlter");
    case EntryLink::Kind::Advance:
        // Deleting the entry gives the advance back; a change writes nothing the advance depends on.
        return {};
    case EntryLink::Kind::DiscountedSlip:
        return QStringLiteral("Oper_blo");
    case EntryLink::Kind::Loan:
        return deleting ? QStringLiteral("LancEmpr") : QStringLiteral("LancEmprAlt");
    case EntryLink::Kind::Compensation:
        return deleting ? QStringLiteral("ExcLancComp") : QStringLiteral("AltLancComp");
    case EntryLink::Kind::SharedReconciliation:
        return deleting ? QStringLiteral("Excl_Nao_Permitida") : QStringLiteral("Alt_Nao_Permitida");
    case EntryLink::Kind::ReconciledReversalOrigin:
        return QStringLiteral("MovBancOrig_Conc");
    }
    return {};
}

// Gives a fixed code for each link kind, and an empty string for a value outside the enum.
QString linkCode(EntryLink::Kind kind) {
    switch (kind) {
    case EntryLink::Kind::ReturnedInvoice:
        return QStringLiteral("DEVOLUCAO");
    case EntryLink::Kind::Advance:
        return QStringLiteral("ADIANTAMENTO");
    case EntryLink::Kind::DiscountedSlip:
        return QStringLiteral("BOLETO");
    case EntryLink::Kind::Loan:
        return QStringLiteral("EMPRESTIMO");
    case EntryLink::Kind::Compensation:
        return QStringLiteral("COMPENSACAO");
    case EntryLink::Kind::SharedReconciliation:
        return QStringLiteral("CONCILIACAO");
    case EntryLink::Kind::ReconciledReversalOrigin:
        return QStringLiteral("ESTORNO");
    }
    return {};
}

// Input is trimmed and uppercased, so " c " yields creditKind. Anything else is refused, and the
// message quotes the normalised text.
const EntryKind &kindOfLetter(const QString &letter) {
    const QString kind = letter.trimmed().toUpper();
    if (kind == u"C")
        return creditKind;
    if (kind == u"D")
        return debitKind;
    throw Refusal(QStringLiteral("Forma de lançamento inválida: \"%1\" (use C ou D).").arg(kind));
}

namespace {

// Turns an absent entry into a Refusal naming the movement, the kind, the number and the account.
StoredEntry found(const std::optional<StoredEntry> &entry, const EntryKind &kind, const QString &account,
                  const QString &movement, const QString &number) {
    if (!entry)
        throw Refusal(QStringLiteral("Lançamento não encontrado: movimento %1, %2 %3 da conta corrente %4.")
                          .arg(movement, QString::fromUtf8(kind.name), number, account));
    return *entry;
}

} // namespace

// The account is checked before the entry is read.
StoredEntry requireEntry(CallContext &context, const EntryKind &kind, const QString &account,
                         const QString &movement, const QString &number, bool forWriting) {
    requireAccount(context, account);
    return found(findEntry(context.sql, kind, account, movement, number, forWriting), kind, account, movement,
                 number);
}

// Always reads with the lock. If the movement is absent and was never recorded as deleted, the
// version check is skipped and found reports "not found".
StoredEntry requireUnchangedEntry(CallContext &context, const EntryKind &kind, const QString &account,
                                  const QString &movement, const QString &number, const ListedEntry &listed) {
    requireAccount(context, account);
    const auto entry = findEntry(context.sql, kind, account, movement, number, true);
    // A movement the account never held was deleted by no other operator: not found.
    if (entry || wasDeleted(context.sql, account, "MOVBANCARIO", movement))
        refuseIfWrittenSince(entry, listed);
    return found(entry, kind, account, movement, number);
}

// Only the presence of a NUMEROEXCLUIDO row for this account, table name and number matters; the
// selected value is ignored.
bool wasDeleted(Sql &sql, const QString &account, const char *table, const QString &number) {
    return sql
        .scalar(
            QStringLiteral("SELECT 1 FROM NUMEROEXCLUIDO WHERE CDREDUCONT = :conta AND NMTABELA = :tabela "
                           "AND NRNUMERO = :numero"),
            {{QStringLiteral("conta"), account},
             {QStringLiteral("tabela"), QString::fromLatin1(table)},
             {QStringLiteral("numero"), number}})
        .has_value();
}

// A missing position, a null value or blank text means no version was listed. Integers are taken
// as they are; text " 7 " gives 7, while "7a" or "-1" throws invalid_argument.
std::optional<qint64> listedVersion(const VariantList &args, size_t position) {
    if (args.size() <= position || args[position].isNull())
        return std::nullopt;
    const Variant &value = args[position];
    if (value.type() == VariantType::Int)
        return value.toInt();
    const QString digits = value.toText().trimmed();
    if (digits.isEmpty())
        return std::nullopt;
    bool whole = false;
    const qint64 version = digits.toLongLong(&whole);
    if (!whole || version < 0)
        throw std::invalid_argument("the entry's version must be a whole number");
    return version;
}

// With no listed version there is nothing to compare. An absent entry is reported as deleted by
// another operator; a differing version is reported as written since the list was loaded.
void refuseIfWrittenSince(const std::optional<StoredEntry> &stored, const ListedEntry &listed) {
    if (!listed.version)
        return;
    if (!stored)
        refuse(QStringLiteral("O lançamento %1 (%2), foi excluído por outro operador depois que a lista foi "
                              "carregada: nada foi gravado.")
                   .arg(entryInWords(listed.date, listed.cents), listed.reference));
    if (stored->version != *listed.version)
        refuseAsWrittenSinceListed(*stored);
}

// The description is trimmed before it is quoted.
void refuseAsWrittenSinceListed(const StoredEntry &stored) {
    refuse(QStringLiteral("O lançamento %1, \"%2\", %3: nada foi gravado. Confira-o na lista atualizada.")
               .arg(entryInWords(stored.date, stored.cents), stored.description.trimmed(),
                    writtenSinceListed()));
}

// Shared wording for refusals when the version has changed.
QString writtenSinceListed() {
    return QStringLiteral("foi gravado por outro operador depois que a lista foi carregada (alterado, "
                          "conciliado, com a conciliação desfeita ou com um cheque emitido)");
}

// Produces, for example, "de <day>, valor <amountText>".
QString entryInWords(QDate date, qint64 cents) {
    return QStringLiteral("de %1, valor %2").arg(day(date), amountText(cents));
}

// Example: with links [Advance, Advance, Loan] and deleting, the advances yield no key, and the
// loan yields "LancEmpr" with the loan's description. With no blocking link, nullopt is returned.
std::optional<DataPacket> refusalByLinks(Sql &sql, const StoredEntry &entry, bool deleting) {
    const QList<EntryLink> links = linksOf(sql, entry);
    for (const EntryLink &link : links) {
        const QString key = refusalKey(link.kind, deleting);
        if (key.isEmpty())
            continue;
        // Every link of the blocking kind is gathered, not only the first one.
        QStringList details;
        for (const EntryLink &same : links) {
            if (same.kind == link.kind)
                details.append(same.description);
        }
        return refusalResult(key, details);
    }
    return std::nullopt;
}

// Counts the movements reconciled to a statement line. It returns 0 when the statement or the line
// is empty, and also when the query yields no value.
qint64 sharedReconciliations(Sql &sql, const QString &account, const QString &statement, const QString &line,
                             const QString &movement) {
    if (statement.isEmpty() || line.isEmpty())
        return 0;
    QString query =
        QStringLiteral("SELECT COUNT(*) FROM MOVBANCARIO WHERE CDREDUCONT = :conta AND CDSEQUEXBA = :extrato "
                       "AND NRSEQMOVREBA = :linha");
    SqlParams params{{QStringLiteral("conta"), account},
                     {QStringLiteral("extrato"), statement},
                     {QStringLiteral("linha"), line}};
    // With a movement given, that movement is left out so only the others are counted; an empty
    // movement counts all of them.
    if (!movement.isEmpty()) {
        query += QStringLiteral(" AND NRMOVBANC <> :movimento");
        params.push_back({QStringLiteral("movimento"), movement});
    }
    const auto count = sql.scalar(query, params);
    return count ? count->toLongLong() : 0;
}

} // namespace bco::server
