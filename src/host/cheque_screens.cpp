/*
 * Asks the operator to confirm an operation on a cheque's entry, after showing the cheque's issue
 * date, value, payee and situation read from the CHEQUE table by account and cheque number.
 * Returns true when the operation must not go on: the query failed, the cheque was not found, or
 * the operator did not answer Yes.
 */
#include "host/cheque_screens.h"

#include <QDate>
#include <QLocale>
#include <QSqlQuery>

#include "framework/checks/dialogs.h"
#include "framework/session/shared_database.h"

namespace bco::host {

namespace {

// Codes other than E, C and D are shown as they are stored.
QString situationName(const QString &code) {
    if (code == u"E")
        return QStringLiteral("emitido");
    if (code == u"C")
        return QStringLiteral("cancelado");
    if (code == u"D")
        return QStringLiteral("compensado");
    return code;
}

} // namespace

bool chequeSituationScreen(const QString &account, const QString &cheque) {
    QSqlQuery query(dtmDBGeral::adcGeral());
    query.prepare(QStringLiteral("SELECT DTEMISSAO, VRCHEQUE, NMFAVORECIDO, IDSITUCHEQ FROM CHEQUE "
                                 "WHERE CDREDUCONT = ? AND NRCHEQUE = ?"));
    query.addBindValue(account);
    query.addBindValue(cheque);
    // A failed query and a missing cheque get the same warning.
    if (!query.exec() || !query.next()) {
        Dialogs::messages().show(
            MsgKind::Warning,
            QStringLiteral("O cheque %1 não foi encontrado na conta corrente %2: a operação não "
                           "será feita.")
                .arg(cheque, account),
            MsgButton::Ok, QString());
        // True here stops the operation, just as a No does below.
        return true;
    }
    const QLocale brazilian(QLocale::Portuguese, QLocale::Brazil);
    // A cheque may be recorded without a payee.
    const QString payee = query.value(2).toString().trimmed();
    const QString text =
        QStringLiteral("Cheque %1 da conta corrente %2, emitido em %3, valor %4, %5: %6.\n\nDeseja "
                       "prosseguir com a operação sobre o lançamento deste cheque?")
            .arg(cheque, account, query.value(0).toDate().toString(QStringLiteral("dd/MM/yyyy")),
                 brazilian.toString(query.value(1).toLongLong() / 100.0, 'f', 2),
                 payee.isEmpty() ? QStringLiteral("sem favorecido") : QStringLiteral("favorecido ") + payee,
                 situationName(query.value(3).toString()));
    return Dialogs::messages().show(MsgKind::Confirmation, text, MsgButtons(MsgButton::Yes) | MsgButton::No,
                                    QStringLiteral("SituacaoCheque")) != MsgButton::Yes;
}

} // namespace bco::host
