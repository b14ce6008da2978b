/*
 * Lets a filter dialog save what the operator set in its filter group to a file per screen, and
 * load it back later. TOptionList holds name and value rows, matched by name regardless of case,
 * and writes them as one "name=value" line each, with backslash and newline escaped. The form
 * gathers its option controls from grbFiltro and reads or writes each one through valueProperty.
 * SaveOptions and LoadOptions carry the list to and from the path OptionsFile gives. The
 * constructor taking DescendantLayout runs neither setupUi nor BindFrame.
 */
#include "framework/ui/forms/filter_base_form.h"

#include <stdexcept>

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMetaProperty>
#include <QSaveFile>
#include <QShortcut>
#include <QStandardPaths>

#include "framework/ui/event_guard.h"
#include "framework/ui/number_edit.h"
#include "ui_filter_base_form.h"

namespace bco {

namespace {

// Backslashes are doubled first, so a literal backslash followed by n in a value is stored as
// three characters, which unescaped reads back as backslash and n rather than a newline.
QString escaped(QString value) {
    return value.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

QString unescaped(const QString &value) {
    QString plain;
    plain.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing after it and is kept as it is; any escaped
        // character other than n stands for itself.
        if (value[i] == u'\\' && i + 1 < value.size()) {
            ++i;
            plain += value[i] == u'n' ? QChar(u'\n') : value[i];
        } else {
            plain += value[i];
        }
    }
    return plain;
}

// The property that holds what the operator set in a control: our controls' own value (a number edit's
// Value, a date edit's Date, a masked edit's stored Text), else the widget's user property (a line edit's
// text, a check or radio button's state, a combo box's text).
QMetaProperty valueProperty(const QWidget *widget) {
    const QMetaObject *meta = widget->metaObject();
    // The first of these that is writable wins; with none of them, the user property is used, and
    // it may be invalid, which makes optionControls skip the widget.
    for (const char *name : {"Value", "Date", "Text"}) {
        const int index = meta->indexOfProperty(name);
        if (index >= 0 && meta->property(index).isWritable())
            return meta->property(index);
    }
    return meta->userProperty();
}

} // namespace

// Gives an empty string both for a missing name and for a stored empty value; Contains tells the
// two apart.
QString TOptionList::Values(const QString &name) const {
    for (const auto &[key, value] : rows_)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

// A matching row keeps its stored spelling and gets the new value; a new name is appended, so rows
// stay in the order they were first set.
void TOptionList::SetValues(const QString &name, const QString &value) {
    for (auto &[key, stored] : rows_) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            stored = value;
            return;
        }
    }
    rows_.append({name, value});
}

bool TOptionList::Contains(const QString &name) const {
    for (const auto &row : rows_)
        if (row.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QStringList TOptionList::Names() const {
    QStringList names;
    for (const auto &row : rows_)
        names << row.first;
    return names;
}

QString TOptionList::Text() const {
    QString text;
    for (const auto &[key, value] : rows_)
        text += key + QLatin1Char('=') + escaped(value) + QLatin1Char('\n');
    return text;
}

// Each line splits at its first '=', so a value may itself hold '='. Lines without one, or with an
// empty name, are dropped, as is the empty piece after the final newline. A name repeated in the
// text keeps its last value.
void TOptionList::SetText(const QString &text) {
    rows_.clear();
    for (const QString &row : text.split(QLatin1Char('\n'))) {
        const qsizetype bar = row.indexOf(QLatin1Char('='));
        if (bar > 0)
            SetValues(row.left(bar), unescaped(row.mid(bar + 1)));
    }
}

TfrmFiltroPadrao::TfrmFiltroPadrao(QWidget *parent)
    : TForm(parent) {
    // The widgets setupUi builds belong to the form, and BindFrame then finds them by object name.
    Ui::frmFiltroPadrao().setupUi(this);
    BindFrame();
}

TfrmFiltroPadrao::TfrmFiltroPadrao(DescendantLayout, QWidget *parent)
    : TForm(parent) {
}

void TfrmFiltroPadrao::BindFrame() {
    BindFormControls();
    grbFiltro = Control<QGroupBox>("grbFiltro");
    sbtConfirma = Control<QToolButton>("sbtConfirma");
    btfSaveOpc = Control<QToolButton>("btfSaveOpc");
    btfLoadOpc = Control<QToolButton>("btfLoadOpc");
    SetButtonIcon(sbtConfirma, QStyle::SP_DialogApplyButton);
    SetButtonIcon(btfSaveOpc, QStyle::SP_DialogSaveButton);
    SetButtonIcon(btfLoadOpc, QStyle::SP_DialogOpenButton);
    OnClick(sbtConfirma, [this] { sbtConfirmaClick(); });
    // Confirmed from the keyboard as the maintenance forms confirm (Ctrl with either Enter).
    ButtonKeys(sbtConfirma,
               {QKeySequence(Qt::CTRL | Qt::Key_Enter), QKeySequence(Qt::CTRL | Qt::Key_Return)});
    // Esc leaves without confirming, as the window's close does: the list keeps its criteria.
    new QShortcut(
        QKeySequence(Qt::Key_Escape), this, [this] { runGuarded([this] { Close(); }); },
        Qt::WidgetWithChildrenShortcut);
    OnClick(btfSaveOpc, [this] { SaveOptions(); });
    OnClick(btfLoadOpc, [this] { LoadOptions(); });
    // The options' buttons take no focus: their keys are the keyboard's way to them.
    ButtonKeys(btfSaveOpc, {QKeySequence(Qt::CTRL | Qt::Key_S)});
    ButtonKeys(btfLoadOpc, {QKeySequence(Qt::CTRL | Qt::Key_O)});
}

void TfrmFiltroPadrao::sbtConfirmaClick() {
    // mrOk is what tells the caller the criteria were confirmed; Esc and the window's close leave
    // without it.
    SetModalResult(mrOk);
    Close();
}

void TfrmFiltroPadrao::FormClose(TCloseAction &action) {
    // Every close frees the form, whether it was confirmed or not.
    action = TCloseAction::caFree;
}

// Unnamed children and labels are left out, as are buttons that cannot be checked, since they hold
// no value to keep.
QList<QWidget *> TfrmFiltroPadrao::optionControls() const {
    QList<QWidget *> controls;
    for (QWidget *widget : grbFiltro->findChildren<QWidget *>()) {
        if (widget->objectName().isEmpty() || qobject_cast<QLabel *>(widget) != nullptr)
            continue;
        if (auto *button = qobject_cast<QAbstractButton *>(widget);
            button != nullptr && !button->isCheckable())
            continue;
        if (valueProperty(widget).isValid())
            controls << widget;
    }
    return controls;
}

void TfrmFiltroPadrao::btfSaveOpcClick() {
    // A value still being typed would be saved as the one it replaces: refused before anything is cleared.
    for (QWidget *control : optionControls())
        if (auto *number = qobject_cast<TNumberEdit *>(control))
            number->RefuseUnfinished();
    // Cleared first, so the saved options hold only the controls the group has now.
    Opcoes.Clear();
    for (QWidget *control : optionControls()) {
        const QVariant value = valueProperty(control).read(control);
        // Dates are written in ISO form so that, read back, the text converts to a date for a Date
        // property; other values use QVariant's text conversion.
        const QString text =
            value.typeId() == QMetaType::QDate ? value.toDate().toString(Qt::ISODate) : value.toString();
        Opcoes.SetValues(control->objectName(), text);
    }
}

void TfrmFiltroPadrao::btfLoadOpcClick() {
    // Controls the list does not name keep their current value; the stored text is converted by
    // Qt's property system on write.
    for (QWidget *control : optionControls())
        if (Opcoes.Contains(control->objectName()))
            valueProperty(control).write(control, Opcoes.Values(control->objectName()));
}

QString TfrmFiltroPadrao::OptionsFile() const {
    // The screen code shown in lblCodTela names the file; without that label, or with it blank,
    // the form's object name is used.
    QString screen = lblCodTela != nullptr ? lblCodTela->text().trimmed() : QString();
    if (screen.isEmpty())
        screen = objectName();
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/opcoes/") +
           screen + QStringLiteral(".opcoes");
}

void TfrmFiltroPadrao::SaveOptions() {
    btfSaveOpcClick();
    const QString path = OptionsFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    // QSaveFile replaces the old file only on commit, so a failed write leaves the earlier options
    // as they were.
    if (!file.open(QIODevice::WriteOnly) || file.write(Opcoes.Text().toUtf8()) < 0 || !file.commit())
        throw std::runtime_error(QStringLiteral("Não foi possível gravar as opções em %1: %2")
                                     .arg(path, file.errorString())
                                     .toStdString());
}

void TfrmFiltroPadrao::LoadOptions() {
    QFile file(OptionsFile());
    // A missing file is no error: the list is cleared and no control changes.
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(QStringLiteral("Não foi possível ler as opções de %1: %2")
                                         .arg(file.fileName(), file.errorString())
                                         .toStdString());
        Opcoes.SetText(QString::fromUtf8(file.readAll()));
    } else {
        Opcoes.Clear();
    }
    btfLoadOpcClick();
}

} // namespace bco
