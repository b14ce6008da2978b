/*
 * Builds every StatementError the OFX and CNAB 240 readers report, each as a Portuguese sentence
 * filled with the line, element, field position or value involved. The functions keep no state,
 * and each returns a new error. Text that comes from the statement itself, such as a currency,
 * markup, date, amount or CNAB field, passes through quoted. Such text is always filled in by the
 * last arg call, or by a multi-argument one that fills every marker in one pass. That way a
 * percent marker inside file text is never replaced by a later argument.
 */
#include "statements/statement_messages.h"

namespace bco::statements::messages {

namespace {

// Shows only the first 40 characters, turns each control character into '?', and puts the result
// between curly quotes. An ellipsis goes before the closing quote only when something was cut. For
// example, a 45-character currency field shows its first 40 characters followed by …”, and a tab
// inside it shows as ?.
QString quoted(const QString &text) {
    // A hostile file's text is shown in part only, and without its control characters.
    QString shown = text.left(40);
    // The reference walks the truncated copy, so the caller's text is untouched and the length
    // test below still sees its full size.
    for (QChar &c : shown)
        if (c.category() == QChar::Other_Control)
            c = u'?';
    return u'“' + shown + (text.size() > 40 ? QStringLiteral("…”") : QStringLiteral("”"));
}

} // namespace

StatementError empty() {
    return StatementError(QStringLiteral("O arquivo está vazio."));
}

StatementError notAFile(const QString &path) {
    return StatementError(
        QStringLiteral("%1 não é um arquivo: escolha o arquivo do extrato que o banco enviou.").arg(path));
}

// Path and reason fill their markers in one arg call, so a %2 inside the path is not mistaken for
// the reason's marker.
StatementError cannotOpen(const QString &path, const QString &reason) {
    return StatementError(QStringLiteral("Não foi possível abrir o arquivo %1: %2.").arg(path, reason));
}

StatementError tooLarge(qsizetype bytes) {
    // The size is rounded up to whole megabytes, so any excess shows as a whole extra megabyte.
    // For example, 5,242,881 bytes gives (5,242,881 + 1,048,575) / 1,048,576 = 6. The limit is
    // divided down instead.
    return StatementError(QStringLiteral("O arquivo tem %1 MB; um extrato pode ter no máximo %2 MB.")
                              .arg((bytes + 1024 * 1024 - 1) / (1024 * 1024))
                              .arg(MaxStatementBytes / (1024 * 1024)));
}

StatementError notRecognised() {
    return StatementError(QStringLiteral("Arquivo não reconhecido como extrato OFX ou CNAB 240."));
}

StatementError binary(int line) {
    return StatementError(
        QStringLiteral(
            "O arquivo não é um extrato em texto: a linha %1 contém bytes de controle ou binários.")
            .arg(line));
}

StatementError cnab400() {
    return StatementError(
        QStringLiteral("O arquivo é CNAB 400; só o extrato CNAB 240 para conciliação bancária é aceito."));
}

StatementError twoAccounts(const QString &first, const QString &second) {
    return StatementError(
        QStringLiteral(
            "O arquivo traz extratos de mais de uma conta (%1 e %2); importe um arquivo por conta.")
            .arg(first, second));
}

StatementError otherCurrency(const QString &currency) {
    return StatementError(
        QStringLiteral("O extrato está na moeda %1; as contas correntes são em reais (BRL).")
            .arg(quoted(currency)));
}

StatementError ofxTruncated(const QString &element, int openedAt) {
    return StatementError(
        QStringLiteral(
            "O arquivo OFX termina antes de fechar <%1>, aberto na linha %2: o arquivo parece incompleto.")
            .arg(element)
            .arg(openedAt));
}

StatementError ofxBadMarkup(int line, const QString &markup) {
    return StatementError(
        QStringLiteral("Linha %1 do arquivo OFX: marcação inválida %2.").arg(line).arg(quoted(markup)));
}

StatementError ofxTooDeep(int line, int limit) {
    return StatementError(QStringLiteral("Linha %1 do arquivo OFX: elementos aninhados demais (mais de %2).")
                              .arg(line)
                              .arg(limit));
}

StatementError ofxNoStatement() {
    return StatementError(
        QStringLiteral("O arquivo OFX não traz extrato de conta corrente (elemento <STMTRS>)."));
}

StatementError ofxMissing(int line, const QString &element) {
    return StatementError(
        QStringLiteral("Linha %1 do arquivo OFX: o lançamento não tem <%2>.").arg(line).arg(element));
}

StatementError ofxLineNotClosed(int line, int openedAt) {
    return StatementError(
        QStringLiteral("Linha %1 do arquivo OFX: o lançamento aberto na linha %2 não foi fechado "
                       "com </STMTTRN>: o arquivo parece incompleto ou alterado.")
            .arg(line)
            .arg(openedAt));
}

StatementError ofxValueTwice(int line, const QString &element, int openedAt) {
    return StatementError(
        QStringLiteral("Linha %1 do arquivo OFX: <%2> outra vez no lançamento aberto na linha "
                       "%3; um lançamento informa cada valor uma só vez.")
            .arg(line)
            .arg(element)
            .arg(openedAt));
}

StatementError ofxBadDate(int line, const QString &element, const QString &text) {
    return StatementError(QStringLiteral("Linha %1 do arquivo OFX: a data <%2> %3 não está no formato "
                                         "AAAAMMDD, AAAAMMDDHHMMSS ou AAAAMMDDHHMMSS.XXX[fuso].")
                              .arg(line)
                              .arg(element, quoted(text)));
}

StatementError ofxBadAmount(int line, const QString &element, const QString &text) {
    return StatementError(
        QStringLiteral("Linha %1 do arquivo OFX: o valor <%2> %3 não é aceito; um valor tem sinal opcional, "
                       "ponto ou vírgula decimal, nenhum separador de milhar e no máximo duas casas "
                       "decimais (ex.: -1234,56).")
            .arg(line)
            .arg(element, quoted(text)));
}

// The limit in the sentence is fixed text; only the length found is filled in.
StatementError ofxIdTooLong(int line, qsizetype length) {
    return StatementError(
        QStringLiteral("Linha %1 do arquivo OFX: o identificador <FITID> tem %2 caracteres; o limite é 255.")
            .arg(line)
            .arg(length));
}

StatementError ofxStatementWithoutAccount(int line) {
    return StatementError(
        QStringLiteral(
            "O extrato da linha %1 não diz de que conta é, e outro extrato do arquivo diz; importe um "
            "arquivo por conta, cada extrato com a sua.")
            .arg(line));
}

StatementError cnabWidth(int line, qsizetype width) {
    return StatementError(QStringLiteral("Linha %1 do arquivo CNAB tem %2 caracteres; o layout exige 240.")
                              .arg(line)
                              .arg(width));
}

// Positions count from 1, and the last position is start + length - 1, so a field at 144 of length
// 8 reads as positions 144 to 151. The field name and the expected content arrive as UTF-8 C
// strings. The quoted field text and the expected content are filled in one pass.
StatementError cnabField(int line, const char *field, int start, int length, const QString &text,
                         const char *expected) {
    return StatementError(QStringLiteral("Linha %1 do arquivo CNAB: o campo %2 (posições %3 a %4) tem %5, "
                                         "que não é %6.")
                              .arg(line)
                              .arg(QString::fromUtf8(field))
                              .arg(start)
                              .arg(start + length - 1)
                              .arg(quoted(text), QString::fromUtf8(expected)));
}

StatementError cnabUnexpected(int line, const QString &what) {
    return StatementError(QStringLiteral("Linha %1 do arquivo CNAB: %2").arg(line).arg(what));
}

StatementError cnabService(int line, const QString &service) {
    return StatementError(QStringLiteral("Linha %1 do arquivo CNAB: o lote não é de extrato para conciliação "
                                         "bancária (tipo de serviço %2; o extrato é 04).")
                              .arg(line)
                              .arg(quoted(service)));
}

StatementError cnabSegment(int line, const QString &segment) {
    return StatementError(QStringLiteral("Linha %1 do arquivo CNAB: segmento %2; o extrato para conciliação "
                                         "só tem detalhes do segmento E.")
                              .arg(line)
                              .arg(quoted(segment)));
}

StatementError cnabTruncated() {
    return StatementError(QStringLiteral(
        "O arquivo CNAB termina sem o trailer de arquivo (registro 9): o arquivo parece incompleto."));
}

// total names the trailer's count, stated is what the trailer says, and counted is what the reader
// found; all three are filled in one pass.
StatementError cnabTotal(int line, const char *total, const QString &stated, const QString &counted) {
    return StatementError(QStringLiteral("Linha %1 do arquivo CNAB: o trailer informa %2 %3, mas o arquivo "
                                         "tem %4; o arquivo parece incompleto ou alterado.")
                              .arg(line)
                              .arg(QString::fromUtf8(total), stated, counted));
}

} // namespace bco::statements::messages
