/*
 * Holds one statement's lines, the account's book movements around its period, and the server's
 * ranked pairing proposals, and tracks the operator's decisions over them. The constructor fills
 * lines_, movements_ and ranked_ from three packets, and chooseProposals derives proposals_, one
 * shown proposal per line, from ranked_, included_ and rejected_; it must run again whenever those
 * change. accept, pair, reject and proposeIncluded record decisions, and pendingPairings and
 * undoPairings turn them into StatementPairing lists. carryDecisions moves decisions onto a
 * freshly loaded board, loadBoard fetches the packets, and dailyBalances derives running bank and
 * books balances.
 */
#include "reconciliation/reconciliation_board.h"

#include <algorithm>
#include <cmath>

#include <QHash>
#include <QLocale>
#include <QSet>

#include "framework/data/variant.h"
#include "statement_model/statement_calls.h"

namespace bco {

namespace {

// The days either way the server proposes movements from their line, by default.
constexpr int proposalWindow = 3;

// An amount as it travels (reais, two decimals) in cents, not negative: the kind says which way.
qint64 centsOf(const Variant &amount) {
    // Rounds to the nearest cent before dropping the sign, so -12.34 becomes 1234.
    return std::llabs(std::llround(amount.toFloat() * 100.0));
}

QChar kindOf(const Variant &letter) {
    const QString text = letter.toText().trimmed().toUpper();
    // An empty or blank field gives a null QChar, and " d" gives 'D'.
    return text.isEmpty() ? QChar() : text.at(0);
}

Variant called(NetConnection &server, const QString &method, VariantList args) {
    // Any failed call throws StatementCallError with the server's message, so callers only ever
    // get a payload.
    const RemoteResult answer = server.Call(method, args);
    if (!answer.ok())
        throw StatementCallError(answer.errorMessage());
    return answer.payload();
}

DataPacket packetOf(const Variant &answer, const QString &method) {
    // Any answer that is not a table is refused, and the message names the method.
    if (!answer.isPacket())
        throw StatementCallError(QStringLiteral("O servidor não respondeu %1 com uma tabela.").arg(method));
    return answer.packet();
}

} // namespace

ReconciliationBoard::ReconciliationBoard(const QString &account, const QString &statement,
                                         const DataPacket &lines, const DataPacket &entries,
                                         const DataPacket &proposals)
    : account_(account) {
    // Keyed by the line number alone, since every line here belongs to `statement`.
    QHash<QString, int> lineAt; // statement/line -> index
    for (int row = 0; row < lines.rowCount(); ++row) {
        const auto field = [&](const char *name) {
            return lines.value(row, QString::fromLatin1(name));
        };
        BoardLine line{.statement = statement,
                       .line = field("NRSEQMOVREBA").toText(),
                       .version = field("NRVERSAO").toText(),
                       .date = field("DTMOVEXTR").toDate(),
                       .kind = kindOf(field("IDMOVEXTR")),
                       .cents = centsOf(field("VRMOVEXTR")),
                       .document = field("NRDOCEXTR").toText(),
                       .description = field("DSMOVEXTR").toText(),
                       .reconciled = field("IDSTCONEXT").toText() == u"1"};
        lineAt.insert(line.line, static_cast<int>(lines_.size()));
        lines_.append(line);
    }
    for (int row = 0; row < entries.rowCount(); ++row) {
        const auto field = [&](const char *name) {
            return entries.value(row, QString::fromLatin1(name));
        };
        movements_.append({.number = field("NRMOVBANC").toText(),
                           .version = field("NRVERSAO").toText(),
                           .date = field("DTMOVBANC").toDate(),
                           .kind = kindOf(field("DEBCRED")),
                           .cents = centsOf(field("VRMOVICRED")),
                           .document = field("NRDOCMBANC").toText(),
                           .description = field("DSMOVICRED").toText(),
                           .statement = field("CDSEQUEXBA").toText().trimmed(),
                           .line = field("NRSEQMOVREBA").toText().trimmed()});
    }
    // QMap keeps lines in statement order and proposals in ascending NRPROPOSTA, so the
    // lowest-numbered proposal of a line comes first and counts as its best.
    QMap<int, QMap<qint64, BoardProposal>> ranked; // line -> rank -> proposal
    for (int row = 0; row < proposals.rowCount(); ++row) {
        const auto field = [&](const char *name) {
            return proposals.value(row, QString::fromLatin1(name));
        };
        const auto line = lineAt.constFind(field("NRSEQMOVREBA").toText());
        // Proposals for lines missing from the lines packet are dropped.
        if (line == lineAt.constEnd())
            continue;
        // Rows that share a line and a proposal number build one proposal of several movements,
        // and its decided flag comes from the last such row.
        BoardProposal &proposal = ranked[*line][field("NRPROPOSTA").toInt()];
        proposal.movements.append(field("NRMOVBANC").toText());
        proposal.decided = field("IDDECIDIDA").toText() == u"S";
    }
    for (auto line = ranked.constBegin(); line != ranked.constEnd(); ++line)
        ranked_.insert(line.key(), line->values());
    chooseProposals();
}

// Only one proposal of each line is shown: the operator pairs by hand when it is not the right one. The
// movement an include from a line wrote is that line's; a line whose best proposal the operator rejected
// shows none; and lines of one day and value, offered the same movements in the same order, are each shown,
// in the statement's order, the best proposal no line before them shows: two equal fees are shown the two
// fees of the books, not both the first.
void ReconciliationBoard::chooseProposals() {
    proposals_.clear();
    QSet<QString> shown;
    // Includes come first, ahead of any ranked proposal, unless the operator rejected exactly that
    // single movement for the line.
    for (auto included = included_.constBegin(); included != included_.constEnd(); ++included)
        if (!rejected_.value(included.key()).contains(QStringList{*included})) {
            proposals_.insert(included.key(), BoardProposal{{*included}, false});
            shown.insert(*included);
        }
    // Lines are walked in ascending index, so an earlier line claims a free proposal before a
    // later line of the same value does.
    for (auto line = ranked_.constBegin(); line != ranked_.constEnd(); ++line) {
        const QList<QStringList> rejected = rejected_.value(line.key());
        // A line that already holds an include keeps it.
        if (proposals_.contains(line.key()) || line->isEmpty() || rejected.contains(line->first().movements))
            continue;
        const BoardProposal *chosen = nullptr;
        for (const BoardProposal &proposal : *line) {
            if (rejected.contains(proposal.movements))
                continue;
            // Lines outnumbering their movements show the best one again, but not a line the operator
            // rejected proposals of: it waits for one of its own.
            if (chosen == nullptr && rejected.isEmpty())
                chosen = &proposal;
            if (std::ranges::none_of(proposal.movements,
                                     [&](const QString &movement) { return shown.contains(movement); })) {
                chosen = &proposal;
                break;
            }
        }
        // This is reached when the line has rejections and none of its unrejected proposals is
        // free of shown movements.
        if (chosen == nullptr)
            continue;
        proposals_.insert(line.key(), *chosen);
        for (const QString &movement : chosen->movements)
            shown.insert(movement);
    }
}

// Linear search by movement number, giving -1 when the board does not hold it.
int ReconciliationBoard::movementIndex(const QString &number) const {
    for (int i = 0; i < movements_.size(); ++i)
        if (movements_[i].number == number)
            return i;
    return -1;
}

// Gives the indexes of movements that are still open and not in any accepted pairing, in board
// order.
QList<int> ReconciliationBoard::openMovements() const {
    QSet<QString> taken;
    for (const QStringList &movements : accepted_)
        for (const QString &movement : movements)
            taken.insert(movement);
    QList<int> open;
    for (int i = 0; i < movements_.size(); ++i)
        if (movements_[i].open() && !taken.contains(movements_[i].number))
            open.append(i);
    return open;
}

const BoardProposal *ReconciliationBoard::proposal(int line) const {
    const auto found = proposals_.constFind(line);
    // The pointer refers into proposals_, so it stops being valid once chooseProposals clears it
    // or reject removes that line.
    return found == proposals_.constEnd() ? nullptr : &*found;
}

QString ReconciliationBoard::accept(int line) {
    const BoardProposal *proposed = proposal(line);
    if (proposed == nullptr)
        return QStringLiteral("A linha não tem proposta de conciliação.");
    QList<int> movements;
    // A number the board does not hold maps to -1, which pair refuses as already reconciled.
    for (const QString &number : proposed->movements)
        movements.append(movementIndex(number));
    return pair(line, movements);
}

int ReconciliationBoard::acceptDecided() {
    int accepted = 0;
    for (auto proposed = proposals_.constBegin(); proposed != proposals_.constEnd(); ++proposed)
        if (proposed->decided && !accepted_.contains(proposed.key()) && accept(proposed.key()).isEmpty())
            ++accepted;
    return accepted;
}

int ReconciliationBoard::decidedToAccept() const {
    // As acceptDecided counts them: a decided proposal whose movement the operator paired by hand with
    // another line is not accepted, and the question must not promise it.
    ReconciliationBoard trial = *this;
    // The copy takes the decisions, so this board's accepted_ is left untouched.
    return trial.acceptDecided();
}

void ReconciliationBoard::reject(int line) {
    // Rejecting a line also withdraws any pairing it had accepted.
    accepted_.remove(line);
    if (const auto shown = proposals_.constFind(line); shown != proposals_.constEnd())
        rejected_[line].append(shown->movements);
    // chooseProposals is not run here, so other lines keep what they show and this line shows
    // nothing until chooseProposals next runs.
    proposals_.remove(line);
}

bool ReconciliationBoard::proposeIncluded(int line, const QString &movement) {
    const int index = movementIndex(movement);
    // Refuses out-of-range or reconciled lines, movements the board lacks or that are not open,
    // and lines that already have an accepted pairing.
    if (line < 0 || line >= lines_.size() || lines_[line].reconciled || index < 0 ||
        !movements_[index].open() || !accepted_.value(line).isEmpty())
        return false;
    // Written from the line, changed before it was confirmed: a movement of another kind or value is no
    // proposal of it.
    const BoardMovement &written = movements_[index];
    if (written.kind != lines_[line].kind || written.cents != lines_[line].cents)
        return false;
    // A movement that another line has accepted cannot become this line's include.
    for (auto accepted = accepted_.constBegin(); accepted != accepted_.constEnd(); ++accepted)
        if (accepted->contains(movement))
            return false;
    included_.insert(line, movement);
    if (auto rejected = rejected_.find(line); rejected != rejected_.end())
        rejected->removeAll(QStringList{movement});
    chooseProposals();
    return true;
}

int ReconciliationBoard::carryDecisions(const ReconciliationBoard &earlier) {
    if (earlier.account_ != account_)
        return 0;
    // Looked up by key rather than searched: a statement may hold thousands of lines, all of them accepted.
    QHash<QString, int> lineAt, movementAt, earlierMovementAt;
    for (int i = 0; i < lines_.size(); ++i)
        lineAt.insert(lines_[i].statement + u'/' + lines_[i].line, i);
    for (int i = 0; i < movements_.size(); ++i)
        movementAt.insert(movements_[i].number, i);
    for (int i = 0; i < earlier.movements_.size(); ++i)
        earlierMovementAt.insert(earlier.movements_[i].number, i);
    // The line `earlier` held at `index`, when this board holds it at the same version; else -1.
    const auto sameLine = [&](int index) {
        const BoardLine &was = earlier.lines_[index];
        const int line = lineAt.value(was.statement + u'/' + was.line, -1);
        // A line counts as the same only if its version is unchanged, so decisions on a line the
        // server has changed are dropped.
        return line >= 0 && lines_[line].version == was.version ? line : -1;
    };

    // What the operator rejected stays rejected, and what an include from a line wrote stays its proposal,
    // while the line is unchanged; a movement proposed since is shown.
    for (auto rejected = earlier.rejected_.constBegin(); rejected != earlier.rejected_.constEnd(); ++rejected)
        if (const int line = sameLine(rejected.key()); line >= 0)
            rejected_.insert(line, *rejected);
    // insert overwrites any include this board already holds for the line.
    for (auto included = earlier.included_.constBegin(); included != earlier.included_.constEnd(); ++included)
        if (const int line = sameLine(included.key()); line >= 0)
            included_.insert(line, *included);
    // Every include, carried or not, is checked against this board's movements. erase returns the
    // next iterator, so the walk continues.
    for (auto included = included_.begin(); included != included_.end();) {
        const int index = movementIndex(*included);
        const BoardLine &line = lines_[included.key()];
        // Gone, reconciled, or changed to another value since: no longer the line's.
        if (line.reconciled || index < 0 || !movements_[index].open() ||
            movements_[index].cents != line.cents || movements_[index].kind != line.kind)
            included = included_.erase(included);
        else
            ++included;
    }
    // This runs after the carried rejections and includes are in place and before pairing, so
    // proposals_ reflects them.
    chooseProposals();
    int carried = 0;
    for (auto accepted = earlier.accepted_.constBegin(); accepted != earlier.accepted_.constEnd();
         ++accepted) {
        const int line = sameLine(accepted.key());
        if (line < 0)
            continue;
        QList<int> movements;
        bool unchanged = true;
        for (const QString &number : *accepted) {
            const int index = movementAt.value(number, -1);
            // A movement that is missing here or at another version drops the whole pairing.
            // earlierMovementAt always finds the number, since pair accepted it from the earlier
            // board's movements.
            unchanged =
                unchanged && index >= 0 &&
                movements_[index].version == earlier.movements_[earlierMovementAt.value(number)].version;
            movements.append(index);
        }
        // The pairing is replayed through pair, so it must still pass every check against this
        // board, including the sum and no movement already taken by a line carried before it.
        if (unchanged && pair(line, movements).isEmpty())
            ++carried;
    }
    // Only carried accepted pairings are counted, not rejections or includes.
    return carried;
}

QString ReconciliationBoard::pair(int line, const QList<int> &movements) {
    if (line < 0 || line >= lines_.size())
        return QStringLiteral("Selecione uma linha do extrato.");
    const BoardLine &held = lines_[line];
    if (held.reconciled)
        return QStringLiteral("A linha já está conciliada.");
    if (movements.isEmpty())
        return QStringLiteral("Selecione os lançamentos da linha.");
    QSet<QString> taken;
    // Movements that this same line accepted are not counted as taken, so pairing a line again
    // replaces its earlier pairing.
    for (auto other = accepted_.constBegin(); other != accepted_.constEnd(); ++other)
        if (other.key() != line)
            for (const QString &movement : *other)
                taken.insert(movement);
    qint64 sum = 0;
    QStringList numbers;
    for (int index : movements) {
        if (index < 0 || index >= movements_.size() || !movements_[index].open())
            return QStringLiteral("Um dos lançamentos já está conciliado.");
        const BoardMovement &movement = movements_[index];
        if (taken.contains(movement.number) || numbers.contains(movement.number))
            return QStringLiteral("O lançamento %1 já foi aceito para outra linha.").arg(movement.number);
        if (movement.kind != held.kind)
            return QStringLiteral("O lançamento %1 não é da mesma natureza da linha.").arg(movement.number);
        // Every movement here already matches the line's kind, so unsigned cents can be added.
        sum += movement.cents;
        numbers.append(movement.number);
    }
    // Example: a line of 150,00 (15000 cents) pairs with movements of 100,00 and 50,00 (10000 +
    // 5000), while 100,00 alone gives the difference message.
    if (sum != held.cents)
        return QStringLiteral("A soma dos lançamentos (%1) difere do valor da linha (%2).")
            .arg(QLocale(QLocale::Portuguese, QLocale::Brazil).toString(sum / 100.0, 'f', 2),
                 QLocale(QLocale::Portuguese, QLocale::Brazil).toString(held.cents / 100.0, 'f', 2));
    accepted_.insert(line, numbers);
    return QString();
}

QList<StatementPairing> ReconciliationBoard::pendingPairings() const {
    QList<StatementPairing> pairings;
    // Gives one StatementPairing per movement of each accepted line, carrying both versions.
    // movementIndex finds every number because pair stored only numbers of movements on this
    // board.
    for (auto accepted = accepted_.constBegin(); accepted != accepted_.constEnd(); ++accepted) {
        const BoardLine &line = lines_[accepted.key()];
        for (const QString &number : *accepted)
            pairings.append(
                {line.statement, line.line, line.version, number, movements_[movementIndex(number)].version});
    }
    return pairings;
}

QList<StatementPairing> ReconciliationBoard::undoPairings(int line) const {
    QList<StatementPairing> pairings;
    // Empty for an out-of-range or unreconciled line.
    if (line < 0 || line >= lines_.size() || !lines_[line].reconciled)
        return pairings;
    const BoardLine &held = lines_[line];
    // The movements to undo are found by the statement and line each movement carries, not through
    // accepted_.
    for (const BoardMovement &movement : movements_)
        if (movement.statement == held.statement && movement.line == held.line)
            pairings.append({held.statement, held.line, held.version, movement.number, movement.version});
    return pairings;
}

QList<DailyBalance> dailyBalances(const ReconciliationBoard &board, const QDate &from, const QDate &to,
                                  std::optional<qint64> bankOpening, std::optional<qint64> bankClosing,
                                  qint64 booksOpening, const QMap<QDate, qint64> &storedElsewhere) {
    // Debits ('D') count as negative and every other kind as positive.
    const auto signedCents = [](QChar kind, qint64 cents) {
        return kind == u'D' ? -cents : cents;
    };
    QMap<QDate, qint64> bankMoves, booksMoves;
    qint64 bankTotal = 0;
    // Every board line counts, whatever its date, both per day and in bankTotal.
    for (const BoardLine &line : board.lines()) {
        bankMoves[line.date] += signedCents(line.kind, line.cents);
        bankTotal += signedCents(line.kind, line.cents);
    }
    // storedElsewhere holds signed cents per day, and only days inside from..to are added.
    for (auto day = storedElsewhere.constBegin(); day != storedElsewhere.constEnd(); ++day)
        if (day.key() >= from && day.key() <= to) {
            bankMoves[day.key()] += day.value();
            bankTotal += day.value();
        }
    // Book movements dated outside from..to are left out, while the bank side above takes every
    // line.
    for (const BoardMovement &movement : board.movements())
        if (movement.date >= from && movement.date <= to)
            booksMoves[movement.date] += signedCents(movement.kind, movement.cents);
    std::optional<qint64> bank = bankOpening;
    // With no opening balance, one is derived back from the closing balance: a closing of 1.000,00
    // (100000 cents) with lines netting +300,00 (30000) opens at 70000. With neither given, every
    // day's bank balance stays empty.
    if (!bank && bankClosing)
        bank = *bankClosing - bankTotal;
    qint64 books = booksOpening;
    QList<DailyBalance> days;
    // Adds one entry per day from `from` to `to` inclusive, each holding the balances after that
    // day's moves; an invalid `from` gives an empty list.
    for (QDate day = from; day.isValid() && day <= to; day = day.addDays(1)) {
        if (bank)
            *bank += bankMoves.value(day);
        books += booksMoves.value(day);
        days.append({day, bank, books});
    }
    return days;
}

QMap<QDate, qint64> linesOfOtherStatements(NetConnection &server, const QString &account,
                                           const QStringList &others, const QDate &from, const QDate &to) {
    // Returns signed cents per day with debits negative, the same form dailyBalances reads as
    // storedElsewhere.
    QMap<QDate, qint64> moves;
    for (const QString &statement : others) {
        // Makes one server call per statement in `others`, and any failure throws, so no partial
        // map is returned.
        const DataPacket lines =
            packetOf(called(server, QStringLiteral("GetLinhasExtrato"), {account, statement}),
                     QStringLiteral("GetLinhasExtrato"));
        for (int row = 0; row < lines.rowCount(); ++row) {
            const QDate day = lines.value(row, u"DTMOVEXTR").toDate();
            if (day < from || day > to)
                continue;
            const qint64 cents = centsOf(lines.value(row, u"VRMOVEXTR"));
            moves[day] += kindOf(lines.value(row, u"IDMOVEXTR")) == u'D' ? -cents : cents;
        }
    }
    return moves;
}

ReconciliationBoard loadBoard(NetConnection &server, const QString &account, const QString &statement,
                              const QDate &from, const QDate &to) {
    const DataPacket lines =
        packetOf(called(server, QStringLiteral("GetLinhasExtrato"), {account, statement}),
                 QStringLiteral("GetLinhasExtrato"));
    // Every movement of the period, reconciled ones too: undoing a line sends its movements' versions.
    const DataPacket entries =
        packetOf(called(server, QStringLiteral("GetLancamentos"),
                        {account, from.addDays(-proposalWindow), to.addDays(proposalWindow), 0.0, 0.0,
                         QStringLiteral("T"), QStringLiteral("T"), QString(), QStringLiteral("T")}),
                 QStringLiteral("GetLancamentos"));
    const DataPacket proposals =
        packetOf(called(server, QStringLiteral("GetSugestoesConciliacao"), {account, statement}),
                 QStringLiteral("GetSugestoesConciliacao"));
    // Any failed or non-table answer has already thrown StatementCallError, so a board is built
    // only when all three packets arrived.
    return ReconciliationBoard(account, statement, lines, entries, proposals);
}

} // namespace bco
