#pragma once

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

// Acts on a modal dialog that a call under test shows with exec(): `action` runs once the next
// visible modal widget of type T is active. A dialog that never comes (or an action that leaves
// one open) must not hang the suite: after the delay every modal dialog is rejected and
// `expire` is set.
// `retenu`, when given, passes over the dialogs of type T it refuses (a look-up's progress before
// the work's own).
template <typename T>
void QuandDialogueSi(std::function<bool(T&)> retenu, std::function<void(T&)> action, bool* expire = nullptr,
                     int delaiMs = 10000)
{
    auto* minuterie = new QTimer;
    minuterie->setInterval(5);
    const QDeadlineTimer limite(delaiMs);
    QObject::connect(minuterie, &QTimer::timeout, [minuterie, retenu, action, expire, limite] {
        if (auto* dialogue = qobject_cast<T*>(QApplication::activeModalWidget());
            dialogue && dialogue->isVisible() && (!retenu || retenu(*dialogue))) {
            minuterie->stop();
            minuterie->deleteLater();
            action(*dialogue);
            // A failed check returns from the action early: the dialog it leaves open would hold
            // the suite.
            if (QTest::currentTestFailed() && dialogue->isVisible())
                dialogue->reject();
            return;
        }
        if (limite.hasExpired()) {
            minuterie->stop();
            minuterie->deleteLater();
            if (expire)
                *expire = true;
            while (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                modal->reject();
            // Also a dialog in its own loop that the modal stack lost.
            for (QWidget* fenetre : QApplication::topLevelWidgets())
                if (auto* dialogue = qobject_cast<QDialog*>(fenetre);
                    dialogue && dialogue->isVisible() && dialogue->isModal())
                    dialogue->reject();
        }
    });
    minuterie->start();
}

template <typename T>
void QuandDialogue(std::function<void(T&)> action, bool* expire = nullptr, int delaiMs = 10000)
{
    QuandDialogueSi<T>({}, std::move(action), expire, delaiMs);
}

// Replaces the edit's text as a user does: focus, select all, type (Delete for an empty text).
inline void Taper(QLineEdit* edit, const QString& texte)
{
    edit->setFocus();
    edit->selectAll();
    if (texte.isEmpty())
        QTest::keyClick(edit, Qt::Key_Delete);
    else
        QTest::keyClicks(edit, texte);
}

// Text typed a character at a time, as a keyboard of its script sends it (keyClicks takes Latin-1
// only): one key event per character, a surrogate pair in one.
inline void TaperCaracteres(QWidget* widget, const QString& texte)
{
    for (qsizetype i = 0; i < texte.size(); ++i) {
        const qsizetype n = texte.at(i).isHighSurrogate() && i + 1 < texte.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, texte.mid(i, n), Qt::NoModifier);
        i += n - 1;
    }
}

// An item of a drop-down list chosen as a user does: the list opened with the mouse, the item
// reached with the arrow keys and taken with Enter.
inline void ChoisirDansListe(QComboBox* liste, int index)
{
    QVERIFY(liste->isVisible() && liste->isEnabled());
    // An editable list opens on its arrow; its text takes the other clicks.
    QStyleOptionComboBox option;
    option.initFrom(liste);
    option.editable = liste->isEditable();
    option.subControls = QStyle::SC_All;
    const QRect fleche =
        liste->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, liste);
    QTest::mouseClick(liste, Qt::LeftButton, {},
                      liste->isEditable() ? fleche.center() : liste->rect().center());
    QAbstractItemView* vue = liste->view();
    QTRY_VERIFY(vue->isVisible());
    QTest::keyClick(vue, Qt::Key_Home);
    for (int i = 0; i < index; ++i)
        QTest::keyClick(vue, Qt::Key_Down);
    QTest::keyClick(vue, Qt::Key_Return);
    QTRY_VERIFY(!vue->isVisible());
    QCOMPARE(liste->currentIndex(), index);
}

// What a real message box showed before Enter answered it.
struct QuestionVue
{
    QString texte;
    // The caption of the button Enter pressed, "(none)" without a default one.
    QString defaut;
    bool expire = false;
    // The box as it showed, for the screenshots of the cases.
    QPixmap image;
};

// Answers the next real message box as a user who presses Enter at once: the key goes to the box's
// focus once it has it (on a busy machine the window below can keep it a little after the box is
// active). `ensuite` runs once the key is pressed (to answer the next box, say); `avant` once the
// box is active, before the key (to take its picture, say).
inline void EntreeSurQuestion(QuestionVue* vue, const std::function<void()>& ensuite = {},
                              const std::function<void(QMessageBox&)>& avant = {})
{
    QuandDialogue<QMessageBox>(
        [vue, ensuite, avant](QMessageBox& boite) {
            vue->texte = boite.text();
            vue->defaut = boite.defaultButton() ? boite.defaultButton()->text().remove(QLatin1Char('&'))
                                                : QStringLiteral("(none)");
            QVERIFY(QTest::qWaitForWindowActive(&boite, 30000));
            if (avant)
                avant(boite);
            QTRY_VERIFY(boite.isAncestorOf(QApplication::focusWidget()));
            vue->image = boite.grab();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            if (ensuite)
                ensuite();
        },
        &vue->expire);
}
