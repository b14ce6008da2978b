#include <memory>
#include <optional>
#include <stdexcept>

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include "framework/data/data_packet.h"
#include "framework/data/database_url.h"
#include "framework/remote/net_connection.h"
#include "framework/session/login_context.h"
#include "framework/session/operator_lookups.h"
#include "framework/session/shared_database.h"
#include "server/server_test_support.h"
#include "support/case_name.h"
#include "support/qt_printers.h"

using namespace bco;

namespace {

const QDate processingDate{2024, 3, 15};

// The shared database of a host: the server's schema with three companies, an account in each, and the
// operators DEMO (companies 01 and 02), RESTRITO (01) and LIBERADO (released from blocked dates); and a
// login context of DEMO on it.
class SeededSharedDatabase {
public:
    explicit SeededSharedDatabase(server::testing::Backend backend)
        : database_(backend, false) {
        database_.sql().executeScript(QStringLiteral(
            "INSERT INTO CONTCTBL (CDCONTCTBL, NMCONTCTBL) VALUES ('1.1.1', 'Bancos');"
            "INSERT INTO BANCO (CDBANCO, NMBANCO, CDPICTCONT, CDPICTAGEN) VALUES ('001', 'Banco', '99999-9', "
            "'9999-9');"
            "INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA) VALUES ('01', 'Um'), ('02', 'Dois'), ('03', 'Tres');"
            "INSERT INTO CONTCORR (CDREDUCONT, CDEMPRESA, CDBANCO, CDAGENCIA, CDCONTCORR, DSCONTCORR, "
            "CDCONTCTBL, "
            "IDTIPOCCORR, DTSALDINIC) VALUES "
            "('001', '01', '001', '1234', '111', 'Conta um', '1.1.1', 'C', '2024-01-01'),"
            "('002', '02', '001', '1234', '222', 'Conta dois', '1.1.1', 'C', '2024-01-01'),"
            "('003', '03', '001', '1234', '333', 'Conta tres', '1.1.1', 'C', '2024-01-01');"
            "INSERT INTO OPERADOR (CDOPERADOR, NMOPERADOR, IDLIBBLOQ) VALUES ('DEMO', 'Demo', 'N'), "
            "('RESTRITO', 'Restrito', 'N'), ('LIBERADO', 'Liberado', 'S'), ('NENHUMA', 'Sem empresa', 'N');"
            "INSERT INTO OPEREMPR (CDOPERADOR, CDEMPRESA) VALUES ('DEMO', '02'), ('DEMO', '01'), "
            "('RESTRITO', '01'), ('LIBERADO', '01');"
            "UPDATE PICTDB SET CDPICT = '9.9.9;0; ' WHERE IDTIPOPICT = 2"));
        openDatabase(database_.url(), QStringLiteral("shared"));
        context_.operatorCode = QStringLiteral("DEMO");
        context_.processingBranch = QStringLiteral("0001");
        context_.processingDate = processingDate;
        context_.databaseConnection = QStringLiteral("shared");
    }

    ~SeededSharedDatabase() { QSqlDatabase::removeDatabase(QStringLiteral("shared")); }

private:
    server::testing::TestDatabase database_;
    LoginContext context_;
    ScopedLoginContext installed_{context_};
};

// The look-ups on each database the suite can reach.
class SharedDatabase : public server::testing::BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        if (!IsSkipped())
            shared.emplace(GetParam());
    }
    std::optional<SeededSharedDatabase> shared;
};

} // namespace

TEST(LoginContext, IsReadThroughTheInstalledContextOnly) {
    ASSERT_FALSE(Session::installed());
    EXPECT_THROW(Ondrima::Operador(), NoLoginContext);
    LoginContext outer;
    outer.operatorCode = QStringLiteral("DEMO");
    outer.processingBranch = QStringLiteral("0001");
    outer.processingDate = processingDate;
    outer.branchDates.insert(QStringLiteral("0002"), QDate(2024, 3, 14));
    outer.serverHost = QStringLiteral("127.0.0.1");
    outer.serverPort = 8123;
    outer.sessionToken = QStringLiteral("token");
    {
        ScopedLoginContext scope(outer);
        EXPECT_EQ(Ondrima::Operador(), "DEMO");
        EXPECT_EQ(Ondrima::FiliProc(), "0001");
        EXPECT_EQ(Ondrima::DataProc(QStringLiteral("0001")), processingDate);
        EXPECT_EQ(Ondrima::DataProc(QStringLiteral("0002")), QDate(2024, 3, 14));
        EXPECT_EQ(Ondrima::DataProc(QStringLiteral("0009")), processingDate);
        EXPECT_EQ(Ondrima::WebURL(), "127.0.0.1");
        EXPECT_EQ(Ondrima::WebPort(), 8123);
        LoginContext inner;
        inner.operatorCode = QStringLiteral("RESTRITO");
        {
            ScopedLoginContext nested(inner);
            EXPECT_EQ(Ondrima::Operador(), "RESTRITO");
        }
        EXPECT_EQ(Ondrima::Operador(), "DEMO");
    }
    EXPECT_FALSE(Session::installed());
}

TEST(LoginContext, PreparesEveryConnectionWithTheServerAndTheSessionToken) {
    LoginContext context;
    context.serverHost = QStringLiteral("127.0.0.1");
    context.serverPort = 8123;
    context.sessionToken = QStringLiteral("abc");
    ScopedLoginContext scope(context);
    NetConnection connection;
    Ondrima::PrepareConnection(connection);
    EXPECT_EQ(connection.Host(), "127.0.0.1");
    EXPECT_EQ(connection.Port(), 8123);
    EXPECT_EQ(connection.BearerToken(), "abc");
}

TEST(LoginContext, OpensScreensOfOtherModulesThroughTheHostsRegistry) {
    LoginContext context;
    ScopedLoginContext scope(context);
    try {
        Ondrima::LoadBPL(QStringLiteral("CTB10200"), Variant());
        ADD_FAILURE() << "a screen was opened without a registry";
    } catch (const std::runtime_error &error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), "A tela CTB10200 não está disponível neste sistema.");
    }
    QString openedCode;
    Variant openedWith;
    context.loadScreen = [&](const QString &code, const Variant &parameters) {
        openedCode = code;
        openedWith = parameters;
    };
    Ondrima::LoadBPL(QStringLiteral("CTB10200"), VariantList{QStringLiteral("01"), QString()});
    EXPECT_EQ(openedCode, "CTB10200");
    EXPECT_EQ(openedWith, Variant(VariantList{QStringLiteral("01"), QString()}));
}

TEST(LoginContext, RefusesASharedDatabaseThatIsNotOpen) {
    LoginContext context;
    ScopedLoginContext scope(context);
    EXPECT_THROW(dtmDBGeral::adcGeral(), std::runtime_error);
    context.databaseConnection = QStringLiteral("never opened");
    EXPECT_THROW(dtmDBGeral::adcGeral(), std::runtime_error);
}

// A path mistyped would leave an empty database file behind, and fail later as a table missing from it; a
// password with a character an address cannot hold would be shown, and logged, in the error.
TEST(SharedDatabaseAddress, ThatCannotBeOpenedIsToldWithoutCreatingAFileOrShowingThePassword) {
    QTemporaryDir folder;
    const QString missing = folder.filePath(QStringLiteral("nao-existe.db"));
    const struct {
        QString url, message;
    } cases[] = {
        {QStringLiteral("sqlite:") + missing,
         QStringLiteral(
             "Não foi possível abrir o banco de dados compartilhado sqlite:%1: o arquivo %1 não existe.")
             .arg(missing)},
        {QStringLiteral("postgresql://bco:p;a#s,s@127.0.0.1:5432/bco"),
         QStringLiteral(
             "Não foi possível abrir o banco de dados compartilhado 127.0.0.1:5432/bco: o endereço não é "
             "válido. Use sqlite:ARQUIVO ou postgresql://usuário:senha@máquina:porta/banco, com os "
             "caracteres especiais do usuário e da senha escritos como %XX (# como %23, @ como %40, / "
             "como %2F).")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        try {
            dtmDBGeral::openShared(c.url, QStringLiteral("endereco-errado"));
            ADD_FAILURE() << "opened";
        } catch (const std::runtime_error &error) {
            EXPECT_EQ(QString::fromUtf8(error.what()), c.message);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(missing));
    QSqlDatabase::removeDatabase(QStringLiteral("endereco-errado"));
}

TEST_P(SharedDatabase, AnOperatorUsesTheAccountsOfItsCompaniesOnly) {
    struct Case {
        const char *operatorCode, *account;
        bool allowed;
    };
    const Case cases[] = {
        {"DEMO", "001", true},      {"DEMO", "002", true},     {"DEMO", "003", false},
        {"RESTRITO", "002", false}, {"RESTRITO", "001", true}, {"DEMO", "999", false},
        {"NINGUEM", "001", false},  {"DEMO", "", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            Dbgeral::AcessoOperContCorr(QString::fromLatin1(c.operatorCode), QString::fromLatin1(c.account)),
            c.allowed)
            << c.operatorCode << " on " << c.account;
}

TEST_P(SharedDatabase, ListsTheOperatorsCompaniesAsQuotedCodesInOrder) {
    QString list = QStringLiteral("stale");
    Dbgeral::ListaEmpresaOper(QStringLiteral("DEMO"), list);
    EXPECT_EQ(list, "'01','02'");
    Dbgeral::ListaEmpresaOper(QStringLiteral("RESTRITO"), list);
    EXPECT_EQ(list, "'01'");
    Dbgeral::ListaEmpresaOper(QStringLiteral("NENHUMA"), list);
    EXPECT_EQ(list, "");
}

TEST_P(SharedDatabase, ReadsTheEditMaskOfAPictureKind) {
    EXPECT_EQ(Ondrima::DBPict(2), "9.9.9;0; ");
    EXPECT_EQ(Ondrima::DBPict(7), "");
}

namespace {

struct BlockCase {
    const char *name;
    const char *module;   // prefix asked for
    const char *blocking; // IDBLOQDATA of the BCO_ row
    int tolerance;        // QTDIATOLE of the BCO_ row
    QDate closedUpTo;     // DTBLOQATE of the BCO_ row
    const char *operatorCode;
    QDate date;
    bool blocked;
};

const BlockCase blockCases[] = {
    {"the processing date is open", "BCO_", "S", 5, {}, "DEMO", {2024, 3, 15}, false},
    {"the last day of the tolerance is open", "BCO_", "S", 5, {}, "DEMO", {2024, 3, 10}, false},
    {"the day before the tolerance is blocked", "BCO_", "S", 5, {}, "DEMO", {2024, 3, 9}, true},
    {"without tolerance the day before is blocked", "BCO_", "S", 0, {}, "DEMO", {2024, 3, 14}, true},
    {"a later date is open", "BCO_", "S", 0, {}, "DEMO", {2024, 4, 30}, false},
    {"a closed day is blocked inside the tolerance",
     "BCO_",
     "S",
     30,
     {2024, 3, 12},
     "DEMO",
     {2024, 3, 12},
     true},
    {"the day after the closed day is open", "BCO_", "S", 30, {2024, 3, 12}, "DEMO", {2024, 3, 13}, false},
    {"a released operator is never blocked", "BCO_", "S", 0, {2024, 3, 12}, "LIBERADO", {2024, 1, 2}, false},
    {"an unknown operator is not released", "BCO_", "S", 0, {}, "NINGUEM", {2024, 3, 1}, true},
    {"a rule that is off blocks nothing", "BCO_", "N", 0, {2024, 3, 12}, "DEMO", {2024, 1, 2}, false},
    {"a module without a rule blocks nothing", "XYZ_", "S", 0, {}, "DEMO", {2024, 1, 2}, false},
    {"another module's rule is not this one's", "CTB_", "S", 0, {}, "DEMO", {2024, 3, 1}, false},
    {"an empty date is not blocked", "BCO_", "S", 0, {}, "DEMO", {}, false},
};

void PrintTo(const BlockCase &c, std::ostream *out) {
    *out << c.name;
}

// The first packet GetParamGeral answers: a rule for BCO_ as the case says, and a lenient one for CTB_.
Variant blockRules(const BlockCase &c) {
    DataPacket rules(FieldDefs{{QStringLiteral("CDMODULO"), FieldKind::Text, 4},
                               {QStringLiteral("IDBLOQDATA"), FieldKind::Text, 1},
                               {QStringLiteral("QTDIATOLE"), FieldKind::Integer},
                               {QStringLiteral("DTBLOQATE"), FieldKind::Date}});
    rules.appendValues({QStringLiteral("BCO_"), QString::fromLatin1(c.blocking), c.tolerance,
                        c.closedUpTo.isValid() ? Variant(c.closedUpTo) : Variant()});
    rules.appendValues({QStringLiteral("CTB_"), QStringLiteral("S"), 60, Variant()});
    return rules;
}

// The rule is the same on every database; its one look-up (the operator's release) runs on SQLite here.
class BlockedDate : public ::testing::TestWithParam<BlockCase> {
protected:
    SeededSharedDatabase shared{server::testing::Backend::Sqlite};
};

} // namespace

TEST_P(BlockedDate, FollowsTheModulesRule) {
    const BlockCase &c = GetParam();
    EXPECT_EQ(Dbgeral::DtProcBloq(QString::fromLatin1(c.module), QString::fromLatin1(c.operatorCode), c.date,
                                  blockRules(c)),
              c.blocked);
}

INSTANTIATE_TEST_SUITE_P(Rules, BlockedDate, ::testing::ValuesIn(blockCases), CaseName());

TEST_P(SharedDatabase, RefusesBlockedDateParametersThatAreNotTheRulesPacket) {
    const QDate date(2024, 3, 1);
    EXPECT_THROW(Dbgeral::DtProcBloq(QStringLiteral("BCO_"), QStringLiteral("DEMO"), date, Variant()),
                 std::invalid_argument);
    DataPacket other(FieldDefs{{QStringLiteral("IDTIPOORCA"), FieldKind::Text, 1}});
    EXPECT_THROW(Dbgeral::DtProcBloq(QStringLiteral("BCO_"), QStringLiteral("DEMO"), date, other),
                 std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Databases, SharedDatabase, ::testing::ValuesIn(server::testing::availableBackends()),
                         server::testing::backendName);
