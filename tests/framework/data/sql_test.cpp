#include <gtest/gtest.h>

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "framework/data/database_url.h"
#include "framework/data/sql_functions.h"
#include "framework/data/sql_text.h"

using namespace bco;

namespace {

struct PositionalCase {
    const char *name;
    QString sql;
    QString text;
    QStringList names;
};

const PositionalCase positionalCases[] = {
    {"a repeated name gets a position each time",
     "WHERE (A = :P_X) OR (:p_x = 'T')",
     "WHERE (A = ?) OR (? = 'T')",
     {"P_X", "P_X"}},
    {"a colon inside quotes is text",
     "SELECT ':NOPE', \":ALSO\" FROM T WHERE A = :REAL",
     "SELECT ':NOPE', \":ALSO\" FROM T WHERE A = ?",
     {"REAL"}},
    {"a doubled quote stays inside the quoted text",
     "SELECT 'it''s :X' WHERE B = :Y",
     "SELECT 'it''s :X' WHERE B = ?",
     {"Y"}},
    {"a cast is not a parameter", "SELECT :V::TEXT", "SELECT ?::TEXT", {"V"}},
    {"comments are left alone",
     "SELECT 1 -- :NOT\n/* :NEITHER */ WHERE :YES",
     "SELECT 1 -- :NOT\n/* :NEITHER */ WHERE ?",
     {"YES"}},
};

class PositionalSqlTest : public ::testing::TestWithParam<PositionalCase> {};

} // namespace

TEST_P(PositionalSqlTest, TurnsNamesIntoPositions) {
    const auto &c = GetParam();
    const PositionalSql result = toPositional(c.sql);
    EXPECT_EQ(result.text, c.text) << c.name;
    EXPECT_EQ(result.parameterNames, c.names) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, PositionalSqlTest, ::testing::ValuesIn(positionalCases));

TEST(SqlDialectTest, SqliteAndPostgresqlRunTheGenericText) {
    EXPECT_EQ(dialectForDriver("QSQLITE"), SqlDialect::Generic);
    EXPECT_EQ(dialectForDriver("QPSQL"), SqlDialect::Generic);
    EXPECT_EQ(dialectForDriver("QOCI"), SqlDialect::Oracle);
    EXPECT_EQ(dialectForDriver("QODBC"), SqlDialect::MsSql);
    EXPECT_EQ(dialectForDriver("QIBASE"), SqlDialect::InterBase);
}

TEST(DatabaseUrlTest, ReadsBothKindsAndRefusesOthers) {
    const DatabaseUrl sqlite = DatabaseUrl::parse("sqlite:/tmp/x.db");
    EXPECT_EQ(sqlite.kind, DatabaseUrl::Kind::Sqlite);
    EXPECT_EQ(sqlite.path, QStringLiteral("/tmp/x.db"));

    const DatabaseUrl pg = DatabaseUrl::parse("postgresql://bco:s%40cret@/ledger?host=/tmp/pg%20sock");
    EXPECT_EQ(pg.kind, DatabaseUrl::Kind::Postgresql);
    EXPECT_EQ(pg.user, QStringLiteral("bco"));
    EXPECT_EQ(pg.password, QStringLiteral("s@cret"));
    EXPECT_EQ(pg.host, QStringLiteral("/tmp/pg sock"));
    EXPECT_EQ(pg.databaseName, QStringLiteral("ledger"));

    EXPECT_THROW(DatabaseUrl::parse("sqlite:"), std::invalid_argument);
    EXPECT_THROW(DatabaseUrl::parse("mysql://x/y"), std::invalid_argument);
    EXPECT_THROW(DatabaseUrl::parse("postgresql://host:5432/"), std::invalid_argument);

    // What is wrong is told as a newcomer can mend it, never with the password.
    const struct {
        const char *address, *told;
    } wrong[] = {
        {"postgresql://escr:p@s#s@127.0.0.1:5432/escr", "a # in the user or the password is written %23"},
        {"postgresql://escr:pass@127.0.0.1:abc/escr", "port is not a number from 1 to 65535"},
        // Cut at the #, "escr:abc" reads as a host and a port.
        {"postgresql://escr:abc#1@127.0.0.1:5432/escr", "a # in the user or the password is written %23"},
        {"postgresql://escr:p@ss@127.0.0.1:5432/escr", "# as %23, @ as %40"},
    };
    for (const auto &[address, told] : wrong) {
        try {
            DatabaseUrl::parse(QString::fromLatin1(address));
            ADD_FAILURE() << address << " was taken";
        } catch (const std::invalid_argument &error) {
            EXPECT_NE(std::string(error.what()).find(told), std::string::npos)
                << address << ": " << error.what();
            EXPECT_EQ(std::string(error.what()).find("ss@"), std::string::npos) << error.what();
        }
    }
}

namespace {

// The current-account look-up exactly as the entry form runs it on SQLite and PostgreSQL.
const char *const accountLookupSql = "SELECT\n"
                                     "   C.CDREDUCONT,\n"
                                     "   C.CDBANCO,\n"
                                     "   C.CDAGENCIA,\n"
                                     "   C.CDCONTCTBL,\n"
                                     "   C.CDCONTCORR,\n"
                                     "   C.DSCONTCORR,\n"
                                     "   C.IDTIPOCCORR,\n"
                                     "   B.CDPICTCONT,\n"
                                     "   C.CDEMPRESA,\n"
                                     "   E.NMEMPRESA,\n"
                                     "   B.CDPICTAGEN\n"
                                     "FROM\n"
                                     "   EMPRESA  E,\n"
                                     "   BANCO    B,\n"
                                     "   CONTCORR C,\n"
                                     "   PARAM(:P_CDREDUCONT) P_CDREDUCONT\n"
                                     "WHERE\n"
                                     "   (C.CDREDUCONT = NVLSTR(P_CDREDUCONT.PARAM, C.CDREDUCONT)) AND\n"
                                     "   (C.CDBANCO    = B.CDBANCO)                        AND\n"
                                     "   (E.CDEMPRESA  = C.CDEMPRESA)\n"
                                     "ORDER BY\n"
                                     "   C.CDREDUCONT";

void exec(QSqlDatabase &db, const QString &sql) {
    QSqlQuery query(db);
    ASSERT_TRUE(query.exec(sql)) << sql.toStdString() << ": " << query.lastError().text().toStdString();
}

QStringList accountCodes(QSqlDatabase &db, const QVariant &code) {
    const PositionalSql positional = toPositional(QString::fromUtf8(accountLookupSql));
    QSqlQuery query(db);
    query.prepare(positional.text);
    for (int i = 0; i < positional.parameterNames.size(); ++i)
        query.bindValue(i, code);
    if (!query.exec())
        ADD_FAILURE() << query.lastError().text().toStdString();
    QStringList codes;
    while (query.next())
        codes << query.value(0).toString();
    return codes;
}

void seedAccounts(QSqlDatabase &db) {
    exec(db, "CREATE TABLE EMPRESA (CDEMPRESA VARCHAR(2) PRIMARY KEY, NMEMPRESA VARCHAR(40))");
    exec(db, "CREATE TABLE BANCO (CDBANCO VARCHAR(3) PRIMARY KEY, CDPICTCONT VARCHAR(20), CDPICTAGEN "
             "VARCHAR(10))");
    exec(db,
         "CREATE TABLE CONTCORR (CDREDUCONT VARCHAR(3) PRIMARY KEY, CDBANCO VARCHAR(3), CDAGENCIA VARCHAR(5),"
         " CDCONTCTBL VARCHAR(20), CDCONTCORR VARCHAR(10), DSCONTCORR VARCHAR(20), IDTIPOCCORR VARCHAR(1),"
         " CDEMPRESA VARCHAR(2))");
    exec(db, "INSERT INTO EMPRESA VALUES ('01', 'Matriz')");
    exec(db, "INSERT INTO BANCO VALUES ('001', '99999-9', '9999-9')");
    exec(db,
         "INSERT INTO CONTCORR VALUES ('002', '001', '12345', '1.1.1', '000123456', 'Movimento', 'C', '01')");
    exec(db,
         "INSERT INTO CONTCORR VALUES ('001', '001', '12345', '1.1.2', '000654321', 'Aplicacao', 'A', '01')");
}

void expectAccountLookup(QSqlDatabase &db) {
    EXPECT_EQ(accountCodes(db, QString()), QStringList({"001", "002"})) << "a null code lists every account";
    EXPECT_EQ(accountCodes(db, QStringLiteral("")), QStringList({"001", "002"})) << "so does an empty code";
    EXPECT_EQ(accountCodes(db, QStringLiteral("002")), QStringList({"002"}));
    EXPECT_EQ(accountCodes(db, QStringLiteral("999")), QStringList());
}

} // namespace

TEST(SqlFunctionsTest, AccountLookupRunsOnSqlite) {
    QTemporaryDir dir;
    QSqlDatabase db = openDatabase(DatabaseUrl::parse("sqlite:" + dir.filePath("t.db")), "sql_test_sqlite");
    seedAccounts(db);
    expectAccountLookup(db);

    QSqlQuery query(db);
    ASSERT_TRUE(query.exec("SELECT NVLSTR(NULL, 'b'), NVLSTR('', 'b'), NVLSTR('a', 'b'), INSTR('abc', 'c')"));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toString(), QStringLiteral("b"));
    EXPECT_EQ(query.value(1).toString(), QStringLiteral("b"));
    EXPECT_EQ(query.value(2).toString(), QStringLiteral("a"));
    EXPECT_EQ(query.value(3).toInt(), 3);
    query.finish();
    db.close();
}

TEST(SqlFunctionsTest, AccountLookupRunsOnPostgresql) {
    const QString url = qEnvironmentVariable("BCO_TEST_POSTGRES_URL");
    if (url.isEmpty())
        GTEST_SKIP() << "BCO_TEST_POSTGRES_URL is not set";
    QSqlDatabase db = openDatabase(DatabaseUrl::parse(url), "sql_test_pg");
    exec(db, "DROP SCHEMA IF EXISTS sql_functions_test CASCADE");
    exec(db, "CREATE SCHEMA sql_functions_test");
    exec(db, "SET search_path TO sql_functions_test");
    for (const QString &statement : postgresqlHelperFunctions())
        exec(db, statement);
    seedAccounts(db);
    expectAccountLookup(db);

    QSqlQuery query(db);
    ASSERT_TRUE(query.exec("SELECT NVLSTR(NULL, 'b'), NVLSTR('', 'b'), INSTR('abc', 'c')"));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toString(), QStringLiteral("b"));
    EXPECT_EQ(query.value(1).toString(), QStringLiteral("b"));
    EXPECT_EQ(query.value(2).toInt(), 3);
    query.finish();
    exec(db, "DROP SCHEMA sql_functions_test CASCADE");
    db.close();
}
