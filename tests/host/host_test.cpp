#include <memory>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSqlDatabase>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "framework/data/database_url.h"
#include "framework/remote/net_connection.h"
#include "framework/session/login_context.h"
#include "framework/ui/forms/form.h"
#include "framework/ui/qt_message_dialogs.h"
#include "framework/ui/when_modal.h"
#include "host/accounting_screen.h"
#include "host/host_settings.h"
#include "host/login.h"
#include "host/main_window.h"
#include "host/module_loader.h"
#include "host/screen_registry.h"
#include "server/server_process.h"
#include "support/qt_printers.h"
#include "support/scripted_dialogs.h"

using namespace bco;
using namespace bco::host;

namespace {

const QDate today{2024, 3, 15};
const QString defaultModule = QStringLiteral("/opt/bco/lib/libPkg_BCO11100.so");

QString writeIni(QTemporaryDir &folder, const char *text) {
    const QString path = folder.filePath(QStringLiteral("bco-host.ini"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

HostSettings load(const QStringList &arguments) {
    return HostSettings::load(QStringList{QStringLiteral("bco-host")} + arguments, defaultModule, today);
}

} // namespace

TEST(HostSettings, TheCommandLineOverridesTheIniFile) {
    QTemporaryDir folder;
    const QString ini =
        writeIni(folder, "[sessao]\noperador=demo\nfilial=0101\ndata=01/02/2024\n"
                         "[servidor]\nendereco=10.0.0.5\nporta=9000\ntls=sim\n"
                         "[banco]\nurl=postgresql://bco:a,b;c@10.0.0.5/geral\n[modulo]\ncaminho=/m/lib.so\n");
    const HostSettings fromIni = load({QStringLiteral("--config"), ini});
    EXPECT_EQ(fromIni.operatorCode, "DEMO");
    EXPECT_EQ(fromIni.processingBranch, "0101");
    EXPECT_EQ(fromIni.processingDate, QDate(2024, 2, 1));
    EXPECT_EQ(fromIni.serverHost, "10.0.0.5");
    EXPECT_EQ(fromIni.serverPort, 9000);
    EXPECT_TRUE(fromIni.serverSecurity.tls);
    EXPECT_EQ(fromIni.serverSecurity.caFile, "");
    EXPECT_EQ(fromIni.databaseUrl, "postgresql://bco:a,b;c@10.0.0.5/geral");
    EXPECT_EQ(fromIni.modulePath, "/m/lib.so");

    const HostSettings overridden = load({QStringLiteral("--config"),      ini,
                                          QStringLiteral("--operator"),    QStringLiteral("restrito"),
                                          QStringLiteral("--branch"),      QStringLiteral("0202"),
                                          QStringLiteral("--date"),        QStringLiteral("2024-03-01"),
                                          QStringLiteral("--server-host"), QStringLiteral("127.0.0.1"),
                                          QStringLiteral("--server-port"), QStringLiteral("8300"),
                                          QStringLiteral("--database"),    QStringLiteral("sqlite:/tmp/g.db"),
                                          QStringLiteral("--module"),      QStringLiteral("/x/y.so"),
                                          QStringLiteral("--password"),    QStringLiteral("segredo"),
                                          QStringLiteral("--server-ca"),   ini});
    EXPECT_EQ(overridden.operatorCode, "RESTRITO");
    EXPECT_EQ(overridden.processingBranch, "0202");
    EXPECT_EQ(overridden.processingDate, QDate(2024, 3, 1));
    EXPECT_EQ(overridden.serverHost, "127.0.0.1");
    EXPECT_EQ(overridden.serverPort, 8300);
    EXPECT_EQ(overridden.databaseUrl, "sqlite:/tmp/g.db");
    EXPECT_EQ(overridden.modulePath, "/x/y.so");
    EXPECT_EQ(overridden.password, "segredo");
    EXPECT_EQ(overridden.serverSecurity.caFile, ini);
}

// Over a terminal without a display (an administrator's ssh session), where the window system cannot start.
TEST(HostSettings, TheOptionsAreToldWithoutADisplay) {
    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    host.setProcessEnvironment(environment);
    host.start(QStringLiteral(BCO_HOST_PATH), {QStringLiteral("--help")});
    ASSERT_TRUE(host.waitForFinished(30000));
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();
    EXPECT_TRUE(host.readAllStandardOutput().contains("--database"));
}

TEST(HostSettings, WhatIsSetNowhereTakesItsDefault) {
    QTemporaryDir folder;
    const HostSettings settings =
        load({QStringLiteral("--config"), writeIni(folder, "[sessao]\nfilial=0101\n")});
    EXPECT_EQ(settings.processingDate, today);
    EXPECT_EQ(settings.modulePath, defaultModule);
    EXPECT_EQ(settings.serverHost, "127.0.0.1");
    EXPECT_FALSE(settings.serverSecurity.tls);
    EXPECT_EQ(settings.operatorCode, "");
}

TEST(HostSettings, RefusesValuesItCannotUseNamingTheSetting) {
    QTemporaryDir folder;
    const QString ini = writeIni(folder, "[sessao]\nfilial=0101\n");
    struct Case {
        QStringList arguments;
        const char *message;
    };
    const Case cases[] = {
        {{"--date", "31/02/2024"},
         "A data de processamento \"31/02/2024\" (--date) não é uma data válida; use dd/mm/aaaa."},
        {{"--server-port", "70000"},
         "A porta do servidor \"70000\" (--server-port) não é uma porta válida (1 a 65535)."},
        {{"--server-port", "oito"},
         "A porta do servidor \"oito\" (--server-port) não é uma porta válida (1 a 65535)."},
        {{"--server-ca", "/nao/existe.pem"},
         "O certificado da autoridade /nao/existe.pem não pode ser lido."},
        {{"--branch", " "}, nullptr},
        {{"--turbo"}, "Opção desconhecida 'turbo'."},
    };
    for (const Case &c : cases) {
        try {
            load(QStringList{QStringLiteral("--config"), ini} + c.arguments);
            ADD_FAILURE() << "accepted " << c.arguments.join(u' ').toStdString();
        } catch (const SettingsError &error) {
            const QString message = QString::fromUtf8(error.what());
            if (c.message != nullptr)
                EXPECT_EQ(message, QString::fromUtf8(c.message));
            else
                EXPECT_TRUE(message.startsWith(u"A filial de processamento não foi configurada"))
                    << error.what();
        }
    }
    EXPECT_THROW(load({QStringLiteral("--config"), folder.filePath(QStringLiteral("nenhum.ini"))}),
                 SettingsError);
    try {
        load({QStringLiteral("--config"),
              writeIni(folder, "[sessao]\nfilial=0101\n[servidor]\nporto=8211\n")});
        ADD_FAILURE() << "a misspelt key was taken as no setting";
    } catch (const SettingsError &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(u"linha 4, tem servidor/porto, que não é"))
            << error.what();
    }
    try {
        load({QStringLiteral("--config"), writeIni(folder, "[sessao]\noperador=DEMO\nsenha=demo\n")});
        ADD_FAILURE() << "a password was taken from a file";
    } catch (const SettingsError &error) {
        EXPECT_TRUE(
            QString::fromUtf8(error.what())
                .endsWith(u"A senha não fica em arquivo: dê-a em BCO_PASSWORD (o bco-host também a pede ao "
                          u"entrar, e a toma de --password)."))
            << error.what();
    }
    try {
        load({QStringLiteral("--config"), writeIni(folder, "filial=0101\n")});
        ADD_FAILURE() << "a file without its sections was taken as holding nothing";
    } catch (const SettingsError &error) {
        EXPECT_EQ(
            QString::fromUtf8(error.what()),
            QStringLiteral("O arquivo de configuração %1, linha 1, tem a chave filial antes de qualquer "
                           "seção ([sessao], [servidor], [banco] ou [modulo]).")
                .arg(folder.filePath(QStringLiteral("bco-host.ini"))));
    }
}

TEST(ModuleLoader, ResolvesEveryEntryPointOfTheModuleByName) {
    const LoadedModule module = loadModule(QStringLiteral(BCO_MODULE_PATH));
    EXPECT_TRUE(module.missing.isEmpty());
    EXPECT_NE(module.CriaFiltroLancCont, nullptr);
    EXPECT_NE(module.CriaDescAdi, nullptr);
    EXPECT_EQ(missingEntryPointsMessage(module), "");
}

TEST(ModuleLoader, OffersOperatorsTheScreensTheyOpenNotTheEntryFormsOwnDialogs) {
    MainWindow window{QString()};
    window.setModule(loadModule(QStringLiteral(BCO_MODULE_PATH)));
    QStringList offered;
    for (const QAction *action : window.moduleMenu()->actions())
        if (action->isVisible() && !action->isSeparator())
            offered << action->text();
    EXPECT_EQ(offered,
              QStringList({"&Lançamentos em Conta Corrente", "&Importação de Lançamentos",
                           "Conciliação &Bancária", "&Relatório de Lançamentos", "Iniciar o &módulo"}));
    EXPECT_NE(window.moduleItem(QStringLiteral("CriaFiltroLancCont")), nullptr);
    EXPECT_NE(window.moduleItem(QStringLiteral("CriaDescAdi")), nullptr);
}

TEST(ModuleLoader, NamesWhatIsWrongWithALibraryThatIsNotTheModule) {
    try {
        loadModule(QStringLiteral("/nao/existe/libPkg_BCO11100.so"));
        ADD_FAILURE() << "a missing file was loaded";
    } catch (const ModuleError &error) {
        EXPECT_STREQ(error.what(), "O módulo /nao/existe/libPkg_BCO11100.so não foi encontrado.");
    }
    QTemporaryDir folder;
    const QString garbage = folder.filePath(QStringLiteral("libLixo.so"));
    QFile file(garbage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a library");
    file.close();
    try {
        loadModule(garbage);
        ADD_FAILURE() << "a file that is no library was loaded";
    } catch (const ModuleError &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what())
                        .startsWith(QStringLiteral("O módulo %1 não pôde ser carregado: ").arg(garbage)))
            << error.what();
    }
    try {
        loadModule(QStringLiteral(BCO_OTHER_LIBRARY_PATH));
        ADD_FAILURE() << "a library without entry points was taken for the module";
    } catch (const ModuleError &error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(u"não exporta nenhum ponto de entrada"))
            << error.what();
    }
}

TEST(ModuleLoader, OffersWhatAModuleExportsAndNamesWhatItLacks) {
    const LoadedModule module = loadModule(QStringLiteral(BCO_PARTIAL_MODULE_PATH));
    EXPECT_EQ(module.missing, QStringList({"CriaRelLancCont", "CriaImportacao", "CriaConciliacao",
                                           "CriaFiltroLancCont", "CriaDescAdi"}));
    EXPECT_EQ(
        missingEntryPointsMessage(module),
        QStringLiteral(
            "O módulo %1 não exporta os pontos de entrada: CriaRelLancCont, CriaImportacao, CriaConciliacao, "
            "CriaFiltroLancCont, CriaDescAdi. As opções correspondentes do menu ficam indisponíveis.")
            .arg(module.path));
    MainWindow window{QString()};
    window.setModule(module);
    EXPECT_TRUE(window.moduleItem(QStringLiteral("CriaLancamento"))->isEnabled());
    EXPECT_TRUE(window.moduleItem(QStringLiteral("IniProc"))->isEnabled());
    for (const char *missing :
         {"CriaRelLancCont", "CriaImportacao", "CriaConciliacao", "CriaFiltroLancCont", "CriaDescAdi"})
        EXPECT_FALSE(window.moduleItem(QString::fromLatin1(missing))->isEnabled()) << missing;
    window.setModule(std::nullopt);
    ASSERT_EQ(window.moduleMenu()->actions().size(), 1);
    EXPECT_FALSE(window.moduleMenu()->actions().first()->isEnabled());
}

namespace {

// A port on loopback where nothing listens.
int closedPort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr *>(&address), length);
    ::getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

// The real application server over a fresh demo database, for the whole suite.
class Login : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder = new QTemporaryDir;
        const QString url = QStringLiteral("sqlite:") + folder->filePath(QStringLiteral("demo.db"));
        server = new server::testing::ServerProcess(
            url, {QStringLiteral("--init-demo"), QStringLiteral("--demo-entries"), QStringLiteral("10")});
    }
    static void TearDownTestSuite() {
        delete server;
        delete folder;
    }

    static QTemporaryDir *folder;
    static server::testing::ServerProcess *server;
};

QTemporaryDir *Login::folder = nullptr;
server::testing::ServerProcess *Login::server = nullptr;

} // namespace

TEST_F(Login, AnswersASessionForTheRightPasswordAndSaysWhyThereIsNoneOtherwise) {
    struct Case {
        const char *operatorCode, *password;
        const char *message; // null: a session is expected
    };
    const Case cases[] = {
        {"demo", "demo", nullptr},
        {"DEMO", "errada", "Operador ou senha inválidos."},
        {"NINGUEM", "demo", "Operador ou senha inválidos."},
        {"DEMO", "", "Informe a senha."},
        {"  ", "demo", "Informe o operador."},
    };
    for (const Case &c : cases) {
        const LoginOutcome outcome =
            logIn(server->host(), server->port(), QString::fromLatin1(c.operatorCode),
                  QString::fromLatin1(c.password));
        if (c.message == nullptr) {
            EXPECT_TRUE(outcome.ok()) << outcome.message.toStdString();
        } else {
            EXPECT_FALSE(outcome.ok()) << c.operatorCode << "/" << c.password;
            EXPECT_EQ(outcome.message, QString::fromUtf8(c.message));
        }
    }
}

TEST_F(Login, AServerThatCannotBeReachedIsSaidSo) {
    const int port = closedPort();
    const LoginOutcome outcome =
        logIn(QStringLiteral("127.0.0.1"), port, QStringLiteral("DEMO"), QStringLiteral("demo"));
    EXPECT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.message,
              QStringLiteral("Não foi possível conectar ao servidor de aplicação em 127.0.0.1:%1. Verifique "
                             "se ele está em execução e se o endereço e a porta estão corretos.")
                  .arg(port));
}

TEST_F(Login, TheWindowStaysOpenAfterARefusalAndAcceptsWithTheSession) {
    LoginDialog dialog(server->host(), server->port(), QStringLiteral("demo"));
    dialog.passwordEdit()->setText(QStringLiteral("errada"));
    dialog.enter();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.message(), "Operador ou senha inválidos.");
    EXPECT_TRUE(dialog.token().isEmpty());
    dialog.passwordEdit()->setText(QStringLiteral("demo"));
    dialog.enter();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.operatorCode(), "DEMO");
    EXPECT_FALSE(dialog.token().isEmpty());
    EXPECT_TRUE(dialog.passwordEdit()->text().isEmpty()) << "the window lives on with the host";
}

// The server ends the operator's session while the host works (a logout elsewhere, as an expiry would): the
// next call asks for the password, the operator's code fixed, and goes on under the new session; another
// connection still carrying the old one follows it without asking again. Cancelled, the call fails saying
// the session ended, and nothing asks again until the next call.
TEST_F(Login, ASessionEndedMeanwhileIsRenewedAtThePasswordAndTheCallsGoOn) {
    LoginContext context;
    context.operatorCode = QStringLiteral("DEMO");
    context.serverHost = server->host();
    context.serverPort = server->port();
    const auto logInAgain = [&] {
        context.sessionToken =
            logIn(server->host(), server->port(), QStringLiteral("DEMO"), QStringLiteral("demo")).token;
        return context.sessionToken;
    };
    const auto connectionOf = [&](const QString &token) {
        auto connection = std::make_unique<NetConnection>();
        connection->SetHost(server->host());
        connection->SetPort(server->port());
        connection->SetBearerToken(token);
        return connection;
    };
    const auto endSession = [&](const QString &token) {
        ASSERT_TRUE(connectionOf(token)->Call(QStringLiteral("Logout")).ok());
    };
    struct Installed {
        explicit Installed(LoginContext &context) {
            NetConnection::installSessionRenewal(
                [&context](const QString &refused) { return renewSession(context, refused); });
        }
        ~Installed() { NetConnection::installSessionRenewal({}); }
    } installed(context);
    int asked = 0;
    const auto answer = [&](bool enter) {
        whenModal([&asked, enter](QWidget &window) {
            ++asked;
            auto &dialog = dynamic_cast<LoginDialog &>(window);
            EXPECT_EQ(dialog.message(), "A sessão de DEMO no servidor de aplicação terminou (expirou ou foi "
                                        "encerrada). Informe a senha para continuar de onde parou.");
            EXPECT_TRUE(dialog.operatorEdit()->isReadOnly());
            if (!enter) {
                dialog.reject();
                return;
            }
            dialog.passwordEdit()->setText(QStringLiteral("errada"));
            dialog.enter();
            EXPECT_EQ(dialog.message(), "Operador ou senha inválidos.");
            dialog.passwordEdit()->setText(QStringLiteral("demo"));
            dialog.enter();
        });
    };

    const QString first = logInAgain();
    const auto working = connectionOf(first);
    const auto beside = connectionOf(first);
    endSession(first);
    answer(true);
    EXPECT_TRUE(working->Call(QStringLiteral("getGeral_bco")).ok());
    EXPECT_EQ(asked, 1);
    EXPECT_NE(context.sessionToken, first);
    EXPECT_TRUE(beside->Call(QStringLiteral("getGeral_bco")).ok());
    EXPECT_EQ(asked, 1) << "the other connection takes the renewed session without asking";
    EXPECT_EQ(beside->BearerToken(), context.sessionToken);

    const QString second = context.sessionToken;
    endSession(second);
    answer(false);
    const RemoteResult cancelled = working->Call(QStringLiteral("getGeral_bco"));
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(cancelled.ok());
    EXPECT_EQ(
        cancelled.errorMessage(),
        "A sessão do operador no servidor de aplicação terminou (expirou ou foi encerrada): getGeral_bco "
        "não foi executado. Entre novamente no sistema.");
    EXPECT_EQ(context.sessionToken, second);
}

TEST_F(Login, TheMainWindowsMenuOpensTheModulesChildFormsInItsArea) {
    ScriptedDialogs dialogs;
    const QString url = QStringLiteral("sqlite:") + folder->filePath(QStringLiteral("demo.db"));
    openDatabase(DatabaseUrl::parse(url), QStringLiteral("adcGeral"));
    LoginContext context;
    context.operatorCode = QStringLiteral("DEMO");
    context.processingBranch = QStringLiteral("0101");
    context.processingDate = QDate::currentDate();
    context.serverHost = server->host();
    context.serverPort = server->port();
    context.sessionToken =
        logIn(server->host(), server->port(), QStringLiteral("DEMO"), QStringLiteral("demo")).token;
    context.databaseConnection = QStringLiteral("adcGeral");
    ScopedLoginContext installed(context);
    MainWindow window{QString()};
    ScopedHostFrame frame(window);
    window.setModule(loadModule(QStringLiteral(BCO_MODULE_PATH)));
    window.moduleItem(QStringLiteral("CriaLancamento"))->trigger();
    window.moduleItem(QStringLiteral("CriaImportacao"))->trigger();
    QStringList opened;
    for (QMdiSubWindow *sub : window.mdiArea()->subWindowList())
        opened << sub->widget()->objectName();
    EXPECT_EQ(opened, QStringList({"frmLancCCorr", "frmImportLanc"}));
    window.close();
    EXPECT_TRUE(window.mdiArea()->subWindowList().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QSqlDatabase::removeDatabase(QStringLiteral("adcGeral"));
}

namespace {

// A child form whose close question answers `agrees`, counting the times it was asked in `asked`.
class AskedForm : public TForm {
public:
    explicit AskedForm(int &asked)
        : asked_(asked) {}
    bool agrees = true;

protected:
    bool FormCloseQuery() override {
        ++asked_;
        return agrees;
    }
    void FormClose(TCloseAction &action) override { action = TCloseAction::caFree; }

private:
    int &asked_;
};

} // namespace

// The host opens within its screen, however small (the test's screen is smaller than the host's own size).
TEST(MainWindowForms, TheHostOpensWithinItsScreen) {
    MainWindow window{QString()};
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size();
    EXPECT_LE(window.width(), room.width());
    EXPECT_LE(window.height(), room.height());
}

// A form designed wider and taller than the host's area opens fitted to it, its right-hand columns in sight;
// a small one opens at its designed size.
TEST(MainWindowForms, AFormLargerThanTheAreaOpensWithinIt) {
    MainWindow window{QString()};
    ScopedHostFrame frame(window);
    window.resize(900, 700);
    window.show();
    QPointer<QWidget> large = new QWidget, small = new QWidget;
    (new QVBoxLayout(large))->addWidget(new QLineEdit(large));
    (new QVBoxLayout(small))->addWidget(new QLineEdit(small));
    large->resize(2000, 1500);
    small->resize(300, 200);
    window.showChild(*large);
    window.showChild(*small);
    const QRect area = window.mdiArea()->viewport()->rect();
    const QList<QMdiSubWindow *> windows = window.mdiArea()->subWindowList();
    ASSERT_EQ(windows.size(), 2);
    EXPECT_TRUE(area.contains(windows[0]->geometry())) << "the large form";
    EXPECT_TRUE(area.contains(windows[1]->geometry())) << "the small form";
    EXPECT_GE(small->width(), 300);
    EXPECT_GE(small->height(), 200);
    for (const QPointer<QWidget> &form : {large, small})
        if (form)
            form->close();
}

// Closing the host asks every form before it closes any: a form that refuses keeps every other one open
// with what it holds, those asked before it included, and a form that agreed is not asked again as it closes.
TEST(MainWindowClose, AFormThatRefusesKeepsEveryFormOpenAndNoFormIsAskedTwice) {
    MainWindow window{QString()};
    ScopedHostFrame frame(window);
    int firstAsked = 0, secondAsked = 0;
    QPointer<AskedForm> first = new AskedForm(firstAsked), second = new AskedForm(secondAsked);
    window.showChild(*first);
    window.showChild(*second);
    second->agrees = false;

    window.close();
    EXPECT_EQ(window.mdiArea()->subWindowList().size(), 2);
    EXPECT_FALSE(first->isHidden()) << "the first form, which agreed, is still open";
    EXPECT_EQ(firstAsked, 1);
    EXPECT_EQ(secondAsked, 1);

    second->agrees = true;
    window.close();
    EXPECT_TRUE(window.mdiArea()->subWindowList().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(firstAsked, 2);
    EXPECT_EQ(secondAsked, 2);
}

namespace {

DataPacket rows(const char *field, std::initializer_list<const char *> values) {
    DataPacket packet(FieldDefs{{QString::fromLatin1(field), FieldKind::Text, 40}});
    for (const char *value : values)
        packet.appendValues({QString::fromUtf8(value)});
    return packet;
}

// A host window whose login context opens the host's own screens, as a module's LoadBPL reaches them.
class HostScreens : public ::testing::Test {
protected:
    HostScreens() {
        addHostScreens(screens);
        context.loadScreen = [this](const QString &code, const Variant &parameters) {
            screens.open(code, parameters);
        };
    }
    void TearDown() override {
        window.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    ScriptedDialogs dialogs;
    MainWindow window{QString()};
    ScopedHostFrame frame{window};
    ScreenRegistry screens;
    LoginContext context;
    ScopedLoginContext installed{context};
};

} // namespace

TEST_F(HostScreens, TheAccountingScreenOpensThroughTheLoginContextShowingWhatItReceived) {

    Ondrima::LoadBPL(QStringLiteral("CTB10200"),
                     VariantList{QStringLiteral("01"), QString(),
                                 rows("CDCONTCTBL", {"1110300000", "3110100000"}), Variant(),
                                 rows("CDERROTEMP", {"002", "004", "002"})});
    ASSERT_EQ(window.mdiArea()->subWindowList().size(), 1);
    auto *screen = qobject_cast<AccountingScreen *>(window.mdiArea()->subWindowList().first()->widget());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->lblEmpresa->text(), "Empresa: 01");
    EXPECT_EQ(screen->lblLancamento->text(), "Lançamento contábil: não gerado");
    EXPECT_EQ(screen->cdsLancContTemp.RecordCount(), 2);
    EXPECT_EQ(screen->cdsRateio.RecordCount(), 0);
    // Each meaning once, however many rows carry it; the grid keeps every row.
    EXPECT_EQ(screen->lblErros->text(),
              "002: conta contábil não aceita lançamentos (conta sintética) (2 vezes)\n"
              "004: data fora de um período contábil aberto da empresa");
    EXPECT_EQ(screen->findChild<QTableView *>(QStringLiteral("dbgErrosTemp"))->model()->rowCount(), 3);
}

// Worked from the keyboard: Tab goes from grid to grid rather than from cell to cell, and Esc closes.
TEST_F(HostScreens, TheAccountingScreensTabGoesFromGridToGridAndEscCloses) {
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    Ondrima::LoadBPL(QStringLiteral("CTB10200"),
                     VariantList{QStringLiteral("01"), QString(),
                                 rows("CDCONTCTBL", {"1110300000", "3110100000"}),
                                 rows("CDFILIAL", {"0101", "0102"}), rows("CDERROTEMP", {"002"})});
    ASSERT_EQ(window.mdiArea()->subWindowList().size(), 1);
    QPointer<QWidget> screen = window.mdiArea()->subWindowList().first()->widget();
    auto *lines = screen->findChild<QTableView *>(QStringLiteral("dbgLancContTemp"));
    lines->setFocus();
    lines->setCurrentIndex(lines->model()->index(0, 0));
    QTest::keyClick(lines, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), screen->findChild<QTableView *>(QStringLiteral("dbgRateio")));
    EXPECT_EQ(lines->currentIndex().row(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(screen.isNull() || !screen->isVisible());
}

TEST(AccountingScreen, HeadsItsColumnsWithCaptionsAndHidesTheWorkingNumbers) {
    struct Case {
        const char *name;
        std::size_t parameter;
        const char *grid;
        QStringList fields, headers;
    };
    const Case cases[] = {
        {"the accounting lines",
         2,
         "dbgLancContTemp",
         {"CDEMPRESA", "CDCONTREDU", "NMCONTCTBL", "NRLANCCTBTEMP", "NRSEQCTBTEMP", "CDCONTCTBL",
          "CDHISTPADR", "DSHISTCTB", "VRLANCCTBTEMP", "CDLANCCTBCOME", "NMEMPRESA"},
         {"Empresa", "C. Reduzido", "Nome", "Conta Contábil", "Histórico", "Descrição do Histórico", "Valor",
          "C. Comercial"}},
        {"the apportionment",
         3,
         "dbgRateio",
         {"CDFILIAL", "NMFILIAL", "CDCENTCUST", "NMCENTCUST", "VRLANCCUST", "NRSEQRATTEMP", "CDEMPRESA"},
         {"Filial", "Nome da Filial", "C. Custo", "Nome do Centro de Custo", "Valor", "Empresa"}},
        {"the errors", 4, "dbgErrosTemp", {"CDERROTEMP", "NRSEQCTBTEMP"}, {"Erro", "Linha"}},
        {"a field another module adds keeps its name",
         4,
         "dbgErrosTemp",
         {"CDERROTEMP", "DSEXTRA"},
         {"Erro", "DSEXTRA"}},
    };
    for (const Case &c : cases) {
        FieldDefs fields;
        for (const QString &name : c.fields)
            fields.append({name, name.startsWith(u"VR") ? FieldKind::Float : FieldKind::Text, 40});
        VariantList parameters{QStringLiteral("01"), QString(), Variant(), Variant(), Variant()};
        parameters[c.parameter] = DataPacket(fields);
        AccountingScreen screen(parameters);
        const QAbstractItemModel *model =
            screen.findChild<QTableView *>(QString::fromLatin1(c.grid))->model();
        QStringList headers;
        for (int column = 0; column < model->columnCount(); ++column)
            headers << model->headerData(column, Qt::Horizontal).toString();
        EXPECT_EQ(headers, c.headers) << c.name;
    }
}

TEST(AccountingScreen, RefusesParametersItCannotShowAndUnknownScreensAreNamed) {
    ScreenRegistry screens;
    addHostScreens(screens);
    EXPECT_TRUE(screens.contains(QStringLiteral("ctb10200")));
    try {
        screens.open(QStringLiteral("LIB00900"), Variant());
        ADD_FAILURE() << "an unknown screen was opened";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "A tela LIB00900 não está disponível neste sistema.");
    }
    const Variant wrong[] = {
        Variant(),
        VariantList{QStringLiteral("01"), QString()},
        VariantList{QStringLiteral("01"), QString(), QStringLiteral("not a packet"), Variant(), Variant()},
    };
    for (const Variant &parameters : wrong)
        EXPECT_THROW(AccountingScreen screen(parameters), std::invalid_argument)
            << describe(parameters).toStdString();
}

TEST(HostIdentity, MessageBoxesCarryTheApplicationsNameNotTheProgramsFile) {
    bco::host::setApplicationNames();
    bco::QtMessageDialogs dialogs;
    QString title;
    bco::whenModal([&](QWidget &box) {
        title = box.windowTitle();
        QTest::keyClick(&box, Qt::Key_Escape);
    });
    dialogs.show(bco::MsgKind::Information, QStringLiteral("Aviso"), bco::MsgButton::Ok, QString());
    EXPECT_EQ(title, QStringLiteral("Conta Corrente Bancária"));
}
