// The report preview's exports as the user makes them: the Export button's menu, the save dialog,
// the replace question and the error box. A write that fails (a full disk, a file-size limit)
// leaves the older file whole and says so, naming the file; a name typed without the chosen type's
// extension gets it. With EMAIL_CAPTURES_DIR set, a picture of the error box is saved there.
// ctest-labels: gui

#include "campaigns/ExportRapport.h"
#include "campaigns/ui/TfApercuRapport.h"
#include "core/BoiteMessageScriptee.h"
#include "shell/BoiteMessageGui.h"
#include "shell/support/PiloteDialogue.h"
#include "support/DossierPlein.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

struct Type
{
    ExportRapport::Format format;
    const char* entree; // the Export menu's item
    QByteArray debut;   // how a file of the type starts
};

const Type Types[] = {{ExportRapport::Format::Pdf, "PDF file", "%PDF"},
                      {ExportRapport::Format::Html, "HTML file", "<!DOCTYPE"},
                      {ExportRapport::Format::Rtf, "RTF file", "{\\rtf"},
                      {ExportRapport::Format::Odt, "ODT file", "PK"}};

const Type& TypeNomme(const QString& nom)
{
    for (const Type& type : Types)
        if (QLatin1String(type.entree).startsWith(nom))
            return type;
    return Types[0];
}

// Chooses the item of the menu that pops up next, with the mouse where the item shows.
void QuandMenu(const QString& entree)
{
    auto* minuterie = new QTimer;
    minuterie->setInterval(5);
    const QDeadlineTimer limite(10000);
    QObject::connect(minuterie, &QTimer::timeout, [minuterie, entree, limite] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) {
            if (limite.hasExpired())
                minuterie->deleteLater();
            return;
        }
        minuterie->deleteLater();
        for (QAction* action : menu->actions())
            if (action->text() == entree) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                return;
            }
        menu->close();
    });
    minuterie->start();
}

void Capturer(QWidget& fenetre, const QString& nom);

// Types `texte` in the dialog's name field, closing the completion list it may open with Escape.
void TaperNom(QLineEdit* nomFichier, const QString& texte)
{
    Taper(nomFichier, texte);
    if (QCompleter* completion = nomFichier->completer(); completion && completion->popup()->isVisible()) {
        QTest::keyClick(completion->popup(), Qt::Key_Escape);
        QTRY_VERIFY(!completion->popup()->isVisible());
    }
    QCOMPARE(nomFichier->text(), texte);
}

// The save dialog answered as a user does: the name typed with its folder in the name field, then
// Save clicked; `capture` names a picture of the dialog taken just before.
void Enregistrer(QFileDialog& dialogue, const QString& dossier, const QString& nom,
                 const QString& capture = {})
{
    auto* nomFichier = dialogue.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(nomFichier && nomFichier->isVisible());
    // Without a window manager the preview below can take the activation back from the new dialog;
    // a user would click on the dialog. Keys typed while the name field lacks the focus make the
    // dialog keep the folders it matched on the way.
    if (!dialogue.isActiveWindow())
        dialogue.activateWindow();
    QTRY_VERIFY(dialogue.isActiveWindow());
    QTest::mouseClick(nomFichier, Qt::LeftButton);
    QTRY_VERIFY(nomFichier->hasFocus());
    TaperNom(nomFichier, QDir(dossier).filePath(nom));
    auto* boutons = dialogue.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QVERIFY(boutons);
    QAbstractButton* enregistrer = boutons->button(QDialogButtonBox::Save);
    if (!enregistrer)
        enregistrer = boutons->button(QDialogButtonBox::Open);
    QVERIFY(enregistrer && enregistrer->isVisible());
    QCOMPARE(enregistrer->text().remove(u'&'), QStringLiteral("Save"));
    QTRY_VERIFY(enregistrer->isEnabled());
    if (!capture.isEmpty())
        Capturer(dialogue, capture);
    QTest::mouseClick(enregistrer, Qt::LeftButton);
}

// Clicks the box's button that reads `texte`.
void Repondre(QMessageBox& boite, const QString& texte)
{
    for (QAbstractButton* bouton : boite.buttons())
        if (bouton->text().remove(u'&') == texte) {
            QTest::mouseClick(bouton, Qt::LeftButton);
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no button ") + texte + QStringLiteral(" in: ") + boite.text()));
}

void Capturer(QWidget& fenetre, const QString& nom)
{
    const QPixmap image = fenetre.grab();
    QVERIFY(!image.isNull());
    const QString dossier = qEnvironmentVariable("EMAIL_CAPTURES_DIR");
    if (dossier.isEmpty())
        return;
    QDir().mkpath(dossier);
    QVERIFY(image.save(QDir(dossier).filePath(nom)));
}

QByteArray Contenu(const QString& chemin)
{
    QFile fichier(chemin);
    return fichier.open(QIODevice::ReadOnly) ? fichier.readAll() : QByteArray("(missing)");
}

} // namespace

class tst_TfApercuRapport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void ecritureImpossible_data();
    void ecritureImpossible();
    void extensionDuType_data();
    void extensionDuType();
    void remplacementRefuse();
    void nomPropose_data();
    void nomPropose();
    // The save dialog opens in the documents folder (the home folder without one), never in the
    // current folder, which is the program's; after a save, where the user last saved.
    void dossierPropose();

private:
    // Opens the Export menu with the mouse and picks the type's item; `dialogue` then acts on the
    // save dialog.
    void Exporter(const Type& type, const std::function<void(QFileDialog&)>& dialogue);

    QTextDocument m_document;
    std::unique_ptr<TfApercuRapport> m_apercu;
};

void tst_TfApercuRapport::initTestCase()
{
    m_document.setHtml(QStringLiteral("<h1>Campaign Spring sale</h1><p>Sent 9200 92.0 %</p>"));
    // After the text, which would clear it.
    m_document.setMetaInformation(QTextDocument::DocumentTitle, QStringLiteral("1. Campaign overview"));
    BoiteMessage::installer(std::make_unique<BoiteMessageGui>());
}

void tst_TfApercuRapport::cleanupTestCase()
{
    BoiteMessage::installer(nullptr);
}

void tst_TfApercuRapport::init()
{
    m_apercu = std::make_unique<TfApercuRapport>(
        m_document, QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15)));
    // Modal, as the report chooser opens it.
    m_apercu->open();
    m_apercu->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_apercu.get()));
}

void tst_TfApercuRapport::cleanup()
{
    m_apercu.reset();
}

void tst_TfApercuRapport::Exporter(const Type& type, const std::function<void(QFileDialog&)>& dialogue)
{
    auto* bouton = m_apercu->findChild<QToolButton*>(QStringLiteral("bpExporterRapport"));
    QVERIFY(bouton && bouton->isVisible() && bouton->isEnabled());
    bool expire = false;
    QuandDialogue<QFileDialog>(dialogue, &expire);
    QuandMenu(QLatin1String(type.entree));
    // The menu, the dialog and the boxes after it all run inside this click.
    QTest::mouseClick(bouton, Qt::LeftButton);
    QVERIFY(!expire);
}

void tst_TfApercuRapport::ecritureImpossible_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("procede");
    QTest::addColumn<bool>("ancien"); // an older file of the name, replaced after Yes
    for (const Type& type : Types) {
        const QString nom = QString::fromLatin1(type.entree).section(u' ', 0, 0);
        for (const bool ancien : {true, false}) {
            const char* cas = ancien ? "over an older file" : "new file";
            QTest::addRow("%s, full disk, %s", qPrintable(nom), cas)
                << nom << int(DossierPlein::Procede::Tmpfs) << ancien;
            QTest::addRow("%s, file-size limit, %s", qPrintable(nom), cas)
                << nom << int(DossierPlein::Procede::LimiteTaille) << ancien;
        }
    }
}

// The folder has no room left: the export says so, naming the file and the system's reason, and
// the older file the user agreed to replace is still there whole; nothing else is left behind.
void tst_TfApercuRapport::ecritureImpossible()
{
    QFETCH(QString, type);
    QFETCH(int, procede);
    QFETCH(bool, ancien);
    const Type& t = TypeNomme(type);
    const auto p = static_cast<DossierPlein::Procede>(procede);
    DossierPlein plein(p);
    if (const QString saut = plein.SansTmpfs(); !saut.isEmpty())
        QSKIP(qPrintable(saut));
    QVERIFY2(plein.Erreur().isEmpty(), qPrintable(plein.Erreur()));
    const QString chemin =
        plein.Chemin() + QStringLiteral("/overview") + ExportRapport::AvecExtension({}, t.format);
    const QByteArray avant("the report exported last week");
    if (ancien) {
        QFile fichier(chemin);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        QCOMPARE(fichier.write(avant), avant.size());
    }
    QVERIFY(plein.Remplir());

    QString question, erreur;
    Exporter(t, [&](QFileDialog& dialogue) {
        const auto boiteErreur = [&](QMessageBox& boite) {
            erreur = boite.text();
            if (type == QLatin1String("HTML") && ancien && p == DossierPlein::Procede::Tmpfs)
                Capturer(boite, QStringLiteral("export-rapport-echec.png"));
            Repondre(boite, QStringLiteral("OK"));
        };
        if (ancien)
            // The error box comes after this dialog has gone: its handler is copied.
            QuandDialogue<QMessageBox>([&, boiteErreur](QMessageBox& boite) {
                question = boite.text();
                QuandDialogue<QMessageBox>(boiteErreur);
                Repondre(boite, QStringLiteral("Yes"));
            });
        else
            QuandDialogue<QMessageBox>(boiteErreur);
        Enregistrer(dialogue, plein.Chemin(), QStringLiteral("overview"));
    });
    if (ancien)
        QCOMPARE(question, chemin + QStringLiteral(" already exists.\nDo you want to replace it?"));
    // Plain words, and what to do.
    const QString raison = p == DossierPlein::Procede::Tmpfs
                               ? QStringLiteral("the disk is full.\nMake room on the disk, then try again.")
                               : QStringLiteral("the file would be larger than the system allows");
    QVERIFY2(
        erreur.startsWith(QStringLiteral("The report could not be written to %1: %2").arg(chemin, raison)),
        qPrintable(erreur));
    QStringList restent = QDir(plein.Chemin()).entryList(QDir::Files | QDir::Hidden);
    restent.removeAll(DossierPlein::NomRemplissage());
    if (ancien) {
        QCOMPARE(restent, QStringList{QFileInfo(chemin).fileName()});
        QCOMPARE(Contenu(chemin), avant);
    } else {
        QCOMPARE(restent, QStringList());
    }
}

void tst_TfApercuRapport::extensionDuType_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("tape");
    QTest::addColumn<QString>("fichier");
    QTest::newRow("PDF without extension") << "PDF"
                                           << "overview"
                                           << "overview.pdf";
    QTest::newRow("PDF with it") << "PDF"
                                 << "overview.PDF"
                                 << "overview.PDF";
    QTest::newRow("HTML, short extension") << "HTML"
                                           << "page.htm"
                                           << "page.htm";
    QTest::newRow("HTML, a dot in the name") << "HTML"
                                             << "1. Campaign overview"
                                             << "1. Campaign overview.html";
    QTest::newRow("RTF without extension") << "RTF"
                                           << "overview"
                                           << "overview.rtf";
    QTest::newRow("ODT, another type's extension") << "ODT"
                                                   << "notes.txt"
                                                   << "notes.txt.odt";
}

// The chosen type's extension is added to a name that does not end with it; the file is of the type.
void tst_TfApercuRapport::extensionDuType()
{
    QFETCH(QString, type);
    QFETCH(QString, tape);
    QFETCH(QString, fichier);
    const Type& t = TypeNomme(type);
    QTemporaryDir dossier;
    QVERIFY(dossier.isValid());
    // Any box would be a fault here: recorded rather than shown.
    BoiteMessageScriptee* boites = BoiteMessageScriptee::installerNouvelle();
    const auto retour = qScopeGuard([] { BoiteMessage::installer(std::make_unique<BoiteMessageGui>()); });
    Exporter(t, [&](QFileDialog& dialogue) {
        Enregistrer(dialogue, dossier.path(), tape,
                    QTest::currentDataTag() == QLatin1String("PDF without extension")
                        ? QStringLiteral("export-rapport-dialogue.png")
                        : QString());
    });
    QCOMPARE(boites->textes(), QStringList());
    QCOMPARE(QDir(dossier.path()).entryList(QDir::Files), QStringList{fichier});
    QVERIFY(Contenu(dossier.filePath(fichier)).startsWith(t.debut));
}

// No to the replace question (the default) leaves the file and goes back to the save dialog.
void tst_TfApercuRapport::remplacementRefuse()
{
    QTemporaryDir dossier;
    QVERIFY(dossier.isValid());
    const QString chemin = dossier.filePath(QStringLiteral("overview.pdf"));
    {
        QFile fichier(chemin);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        fichier.write("older");
    }
    QString question, defaut;
    bool deuxiemeDialogue = false;
    QString proposeEnsuite;
    Exporter(Types[0], [&](QFileDialog& dialogue) {
        QuandDialogue<QMessageBox>([&](QMessageBox& boite) {
            question = boite.text();
            defaut = boite.defaultButton() ? boite.defaultButton()->text().remove(u'&') : QString();
            QuandDialogue<QFileDialog>([&](QFileDialog& encore) {
                deuxiemeDialogue = true;
                proposeEnsuite = encore.selectedFiles().value(0);
                encore.reject();
            });
            Repondre(boite, QStringLiteral("No"));
        });
        Enregistrer(dialogue, dossier.path(), QStringLiteral("overview"));
    });
    QCOMPARE(question, chemin + QStringLiteral(" already exists.\nDo you want to replace it?"));
    QCOMPARE(defaut, QStringLiteral("No"));
    QVERIFY(deuxiemeDialogue);
    QCOMPARE(proposeEnsuite, chemin);
    QCOMPARE(Contenu(chemin), QByteArray("older"));
}

void tst_TfApercuRapport::nomPropose_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("fichier");
    QTest::newRow("PDF") << "PDF"
                         << "1. Campaign overview.pdf";
    QTest::newRow("HTML") << "HTML"
                          << "1. Campaign overview.html";
    QTest::newRow("RTF") << "RTF"
                         << "1. Campaign overview.rtf";
    QTest::newRow("ODT") << "ODT"
                         << "1. Campaign overview.odt";
}

// The dialog offers the report's title with the type's extension, and keeps it whole when the type
// is picked in its list (it would otherwise take " Campaign overview" for an extension and change
// the name to "1.pdf").
void tst_TfApercuRapport::nomPropose()
{
    QFETCH(QString, type);
    QFETCH(QString, fichier);
    const Type& t = TypeNomme(type);
    QTemporaryDir dossier;
    QVERIFY(dossier.isValid());
    // The dialog opens where the user last saved: a first report saved there by its full path.
    const QString premier = QStringLiteral("earlier") + ExportRapport::AvecExtension({}, t.format);
    Exporter(t, [&](QFileDialog& dialogue) { Enregistrer(dialogue, dossier.path(), premier); });
    QVERIFY(QFile::remove(dossier.filePath(premier)));
    QString lu;
    Exporter(t, [&](QFileDialog& dialogue) {
        auto* nomFichier = dialogue.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(nomFichier && nomFichier->isVisible());
        // The type picked again in its list, as a user checking it does.
        if (!dialogue.isActiveWindow())
            dialogue.activateWindow();
        QTRY_VERIFY(dialogue.isActiveWindow());
        auto* types = dialogue.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types && types->count() == 1);
        ChoisirDansListe(types, 0);
        lu = nomFichier->text();
        auto* boutons = dialogue.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QAbstractButton* enregistrer = boutons ? boutons->button(QDialogButtonBox::Save) : nullptr;
        QVERIFY(enregistrer && enregistrer->isVisible() && enregistrer->isEnabled());
        QTest::mouseClick(enregistrer, Qt::LeftButton);
    });
    QCOMPARE(lu, fichier);
    QCOMPARE(QDir(dossier.path()).entryList(QDir::Files), QStringList{fichier});
    QVERIFY(Contenu(dossier.filePath(fichier)).startsWith(t.debut));
}

void tst_TfApercuRapport::dossierPropose()
{
    QTemporaryDir programme;
    const QString avant = QDir::currentPath();
    QDir::setCurrent(programme.path());
    const auto retour = qScopeGuard([&avant] { QDir::setCurrent(avant); });
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString parDefaut =
        QFileInfo(QFileInfo(documents).isDir() ? documents : QDir::homePath()).canonicalFilePath();
    auto enregistre = std::make_unique<QTemporaryDir>();
    const QString dossierEnregistre = QFileInfo(enregistre->path()).canonicalFilePath();
    const auto ouvertDans = [this](const std::function<void(QFileDialog&)>& suite) {
        QString dossier;
        Exporter(Types[0], [&dossier, &suite](QFileDialog& d) {
            dossier = QFileInfo(d.directory().absolutePath()).canonicalFilePath();
            suite(d);
        });
        return dossier;
    };
    const auto abandonner = [](QFileDialog& d) { d.reject(); };
    // Saved somewhere: the next export starts there.
    ouvertDans([&](QFileDialog& d) { Enregistrer(d, enregistre->path(), QStringLiteral("overview.pdf")); });
    QVERIFY(QFileInfo::exists(QDir(enregistre->path()).filePath(QStringLiteral("overview.pdf"))));
    QCOMPARE(ouvertDans([&](QFileDialog& d) {
                 Capturer(d, QStringLiteral("report-save-last-folder.png"));
                 abandonner(d);
             }),
             dossierEnregistre);
    // That folder gone: the documents folder, not the program's.
    enregistre.reset();
    const QString ensuite = ouvertDans(abandonner);
    QCOMPARE(ensuite, parDefaut);
    QVERIFY(ensuite != QFileInfo(programme.path()).canonicalFilePath());
}

QTEST_MAIN(tst_TfApercuRapport)
#include "tst_TfApercuRapport.moc"
