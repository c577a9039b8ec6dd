// ctest-labels: gui
#include "shell/BpRollover.h"
#include "shell/EmplacementImage.h"

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <memory>
#include <thread>

namespace {

// Reads back the picture a label currently shows. Both overloads convert to ARGB32, so comparing a
// shown picture with a loaded one compares pixels and not two storage formats.
QImage image(const QLabel& label)
{
    return label.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Loads a picture by name through the button's own static loader, with no button built. The tests
// take the result as the expected value for what a button shows.
QImage image(const QString& nom)
{
    return BpRollover::ChargerImage(nom).toImage().convertToFormat(QImage::Format_ARGB32);
}

// Same picture, seen through the middle pixel (which is never the key colour) and the size.
bool memeImage(const QImage& a, const QImage& b)
{
    // Testing a alone for null is enough: a non-null image has a non-empty size, so equal sizes
    // rule out a null b. A full comparison would fail for a button without a selection picture,
    // whose key-coloured pixels are turned transparent; hence two samples in the middle column, at
    // half height and at row 3.
    return !a.isNull() && a.size() == b.size() &&
           a.pixel(a.width() / 2, a.height() / 2) == b.pixel(b.width() / 2, b.height() / 2) &&
           a.pixel(a.width() / 2, 3) == b.pixel(b.width() / 2, 3);
}

// Hovers without moving the real cursor. sendEvent delivers synchronously, so the state can be
// checked on the next line, and it delivers even to a hidden widget, which
// emplacementCacheResteCache() relies on.
void entrer(QWidget* w)
{
    QEnterEvent e(QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), w->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(w, &e);
}

// Counterpart of entrer(): the leave event is handled before this returns, with no event loop to
// run.
void sortir(QWidget* w)
{
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

// Runs every case against a fresh window holding one control, the EmplacementImage, onto which the
// case builds its own BpRollover. The buttons are locals of the cases, so they are destroyed
// before cleanup() deletes the control they are attached to.
class tst_BpRollover : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void imagesDuProgramme_data();
    void imagesDuProgramme();
    void nomsSansDistinctionDeCasse();
    void imagesDecodeesAvance();
    void survolEtSelection();
    void selectionSansImageSelection();
    void selectionSurvoleeGardeSonImage();
    void couleurCleTransparente();
    void suitSonEmplacement();
    void emplacementCacheResteCache();
    void reconstruitApresLiberation();
    void disposition();
    void clicDeLEmplacement();
    void imageInconnue();

private:
    // Owns the window and, through Qt's parent link, the control inside it.
    std::unique_ptr<QWidget> m_fenetre;
    // Not owned here: a child of m_fenetre, usable from init() until cleanup() resets the window.
    EmplacementImage* m_emplacement = nullptr;
};

// The position and size set here are expected values elsewhere: suitSonEmplacement() compares with
// them, and reconstruitApresLiberation() clicks a point inside them.
void tst_BpRollover::init()
{
    m_fenetre = std::make_unique<QWidget>();
    m_fenetre->resize(400, 200);
    m_emplacement = new EmplacementImage(m_fenetre.get());
    m_emplacement->setGeometry(30, 40, 132, 34);
    m_emplacement->setToolTip(QStringLiteral("Exit"));
    m_fenetre->show();
    // The visibility checks need a parent that is really on screen. If this fails, QTest skips the
    // case instead of running it on a hidden window.
    QVERIFY(QTest::qWaitForWindowExposed(m_fenetre.get()));
}

void tst_BpRollover::cleanup()
{
    m_fenetre.reset();
}

void tst_BpRollover::imagesDuProgramme_data()
{
    QTest::addColumn<QString>("nom");
    // Stems of the pictures that come as a pair. Names keep their mixed case here;
    // nomsSansDistinctionDeCasse() covers other spellings.
    const QStringList stems = {"Btn_OK",
                               "Btn_cancel",
                               "Btn_add",
                               "Btn_change",
                               "Btn_delete",
                               "Btn_deleteList",
                               "Btn_annuleImport",
                               "Btn_import",
                               "Btn_export",
                               "Btn_select",
                               "Btn_selectHTMLfile",
                               "Btn_openHTMLeditor",
                               "Btn_reemettre",
                               "Btn_mettreAjour",
                               "Btn_parametre",
                               "Btn_debut",
                               "Btn_debutMax",
                               "Btn_fin",
                               "Btn_finMax",
                               "btn_refresh",
                               "btn_search",
                               "btn_detail",
                               "btn_report",
                               "btn_dossier",
                               "btn_champ",
                               "btn_bold",
                               "btn_italic",
                               "btn_souligne",
                               "btn_couleur",
                               "btn_couleurFond",
                               "btn_insertImage",
                               "btn_lien",
                               "btn_hr",
                               "btn_puce",
                               "btn_numerotation",
                               "btn_augmentRetrait",
                               "btn_diminueRetrait",
                               "btn_TXTgauche",
                               "btn_TXTcentre",
                               "btn_TXTdroit",
                               "btn_TXTjustifi",
                               "btn_tableauHTML",
                               "btn_undo",
                               "btn_redo",
                               "btn_chargerModel",
                               "btn_charger1Model",
                               "btn_enregistreModel",
                               "btn_controle_integrite",
                               "btn_txt_suivant",
                               "btn_txt_precedent",
                               "btn_txt_test",
                               "btn_txt_parcourir",
                               "btn_txt_rechercher",
                               "btn_txt_fermer",
                               "btn_txt_message",
                               "btn_txt_pause",
                               "btn_txt_reprise",
                               "btn_txt_select_sourceTXT",
                               "btn_txt_start_emailing",
                               "btn_txt_zoom",
                               "icone_apercu",
                               "icone_quitter",
                               "iconeOuvrir"};
    // Gives two rows per stem: "Btn_OK" becomes "Btn_OK_off" and "Btn_OK_on". The row carries the
    // full name, so a failure tells which of the two pictures is at fault.
    for (const QString& stem : stems) {
        QTest::newRow(qPrintable(stem + "_off")) << stem + "_off";
        QTest::newRow(qPrintable(stem + "_on")) << stem + "_on";
    }
    // These stems have a third picture for the selected state, which makes 4 x 3 = 12 rows.
    for (const QString stem : {"Btn_message", "Btn_destnataire", "Btn_envoi", "Btn_statistique"}) {
        for (const QString fin : {"_off", "_on", "_over"})
            QTest::newRow(qPrintable(stem + fin)) << stem + fin;
    }
    // Added by hand because the normal picture has no "_off" suffix, so the name does not fit the
    // loops above.
    QTest::newRow("btn_verification") << QStringLiteral("btn_verification");
    QTest::newRow("btn_verification_over") << QStringLiteral("btn_verification_over");
}

void tst_BpRollover::imagesDuProgramme()
{
    QFETCH(QString, nom);
    // Two separate checks tell a name that is not known from a picture that is known but does not
    // load.
    QVERIFY(BpRollover::ExisteImage(nom));
    QVERIFY(!BpRollover::ChargerImage(nom).isNull());
}

void tst_BpRollover::nomsSansDistinctionDeCasse()
{
    // Checked first because two null images compare equal: without it, a lower-case name and a
    // mixed-case name that both failed to load would pass the comparison below.
    QVERIFY(BpRollover::ExisteImage(QStringLiteral("btn_export_off")));
    QCOMPARE(image(QStringLiteral("btn_export_off")), image(QStringLiteral("Btn_export_off")));
    QCOMPARE(image(QStringLiteral("BTN_EXPORT_OFF")), image(QStringLiteral("Btn_export_off")));
}

// Decoded ahead on another thread (as at start-up), a picture is the one its file holds, the first
// time and the next ones.
void tst_BpRollover::imagesDecodeesAvance()
{
    const QStringList noms = {QStringLiteral("Btn_export_off"), QStringLiteral("btn_verification_over"),
                              QStringLiteral("icone_quitter_on")};
    // Loaded before the thread runs, as the reference the later loads must match.
    QList<QImage> attendues;
    for (const QString& nom : noms)
        attendues << image(nom);
    // Joined at once, so the decoding is finished and nothing runs beside the comparisons below.
    std::thread(BpRollover::DecoderImagesAvance).join();
    for (int i = 0; i < noms.size(); ++i) {
        // A null reference would match a null result and prove nothing.
        QVERIFY(!attendues[i].isNull());
        QCOMPARE(image(noms[i]), attendues[i]);
        // Repeated on purpose: fetching a picture once must not use it up or alter it for the next
        // caller.
        QCOMPARE(image(noms[i]), attendues[i]);
    }
}

void tst_BpRollover::survolEtSelection()
{
    // The suffixes do not follow the state names: "_off" is shown in Normal, "_on" in Survol, and
    // "_over" in Selectionne, not under the mouse. The third argument is what makes selection
    // possible.
    BpRollover bouton(m_emplacement, QStringLiteral("Btn_message_off"), QStringLiteral("Btn_message_on"),
                      QStringLiteral("Btn_message_over"));
    // The cast to int gives both sides of QCOMPARE the same type, which the macro requires.
    QCOMPARE(bouton.EtatCourant(), int(BpRollover::Normal));
    QCOMPARE(image(bouton), image(QStringLiteral("Btn_message_off")));
    entrer(&bouton);
    QCOMPARE(bouton.EtatCourant(), int(BpRollover::Survol));
    QCOMPARE(image(bouton), image(QStringLiteral("Btn_message_on")));
    sortir(&bouton);
    QCOMPARE(bouton.EtatCourant(), int(BpRollover::Normal));
    QCOMPARE(image(bouton), image(QStringLiteral("Btn_message_off")));
    // Selected with the mouse away, the button goes straight from Normal to Selectionne, and back
    // again when unselected.
    bouton.Selectionner(true);
    QCOMPARE(bouton.EtatCourant(), int(BpRollover::Selectionne));
    QCOMPARE(image(bouton), image(QStringLiteral("Btn_message_over")));
    bouton.Selectionner(false);
    QCOMPARE(bouton.EtatCourant(), int(BpRollover::Normal));
    QCOMPARE(image(bouton), image(QStringLiteral("Btn_message_off")));
}

void tst_BpRollover::selectionSansImageSelection()
{
    // With no third picture there is nothing to show for a selection, so Selectionner(true) must
    // leave the state as it was: Normal stays Normal, and Survol stays Survol.
    BpRollover bouton(m_emplacement, QStringLiteral("icone_quitter_off"), QStringLiteral("icone_quitter_on"));
    bouton.Selectionner(true);
    QCOMPARE(bouton.EtatCourant(), int(BpRollover::Normal));
    entrer(&bouton);
    bouton.Selectionner(true);
    QCOMPARE(bouton.EtatCourant(), int(BpRollover::Survol));
    // Compared by samples because this kind of button makes the key colour transparent, so its
    // pixmap need not equal the loaded picture pixel for pixel.
    QVERIFY(memeImage(image(bouton), image(QStringLiteral("icone_quitter_on"))));
}

void tst_BpRollover::selectionSurvoleeGardeSonImage()
{
    BpRollover bouton(m_emplacement, QStringLiteral("Btn_envoi_off"), QStringLiteral("Btn_envoi_on"),
                      QStringLiteral("Btn_envoi_over"));
    // Selected before the mouse passes over it: leaving must bring back Selectionne and its
    // picture, where an unselected button would fall back to Normal.
    bouton.Selectionner(true);
    entrer(&bouton);
    sortir(&bouton);
    QCOMPARE(bouton.EtatCourant(), int(BpRollover::Selectionne));
    QCOMPARE(image(bouton), image(QStringLiteral("Btn_envoi_over")));
    // Unselected under the mouse: back to normal, not hover.
    entrer(&bouton);
    bouton.Selectionner(false);
    QCOMPARE(bouton.EtatCourant(), int(BpRollover::Normal));
    QCOMPARE(image(bouton), image(QStringLiteral("Btn_envoi_off")));
}

void tst_BpRollover::couleurCleTransparente()
{
    // The corners of the small pictures are drawn in the key colour.
    const QImage source = image(QStringLiteral("Btn_add_off"));
    // The mask drops the alpha byte, so only red, green and blue are compared with the key colour.
    QCOMPARE(source.pixel(0, 0) & 0xffffff, BpRollover::CouleurTransparente & 0xffffff);
    // The loaded picture is still opaque at that corner, so the transparency found below comes
    // from the button and not from the loader.
    QCOMPARE(qAlpha(source.pixel(0, 0)), 255);

    BpRollover sansSelection(m_emplacement, QStringLiteral("Btn_add_off"), QStringLiteral("Btn_add_on"));
    const QImage montree = image(sansSelection);
    QCOMPARE(qAlpha(montree.pixel(0, 0)), 0);
    // A pixel well inside the picture must keep its colour and its opacity: only the key colour is
    // cleared.
    QCOMPARE(montree.pixel(13, 13), source.pixel(13, 13));
    QCOMPARE(qAlpha(montree.pixel(13, 13)), 255);

    // A button with a selected picture is drawn as it is.
    auto* autre = new EmplacementImage(m_fenetre.get());
    // Starts from the same "_off" picture as above; the third name is the only difference, and it
    // alone keeps the corner opaque.
    BpRollover avecSelection(autre, QStringLiteral("Btn_add_off"), QStringLiteral("Btn_add_on"),
                             QStringLiteral("Btn_message_over"));
    QCOMPARE(qAlpha(image(avecSelection).pixel(0, 0)), 255);
}

// The window works on the control; the button the user sees follows it in every respect.
void tst_BpRollover::suitSonEmplacement()
{
    // Disabled before the button exists, to check that the button takes over the control's present
    // state at construction and not just later changes.
    m_emplacement->setEnabled(false);
    BpRollover bouton(m_emplacement, QStringLiteral("Btn_OK_off"), QStringLiteral("Btn_OK_on"));
    QCOMPARE(m_emplacement->Bouton(), &bouton);
    QVERIFY(bouton.isVisible());
    // Mapped to the window, so the check holds whatever widget the button has as its parent.
    QCOMPARE(bouton.mapTo(m_fenetre.get(), QPoint(0, 0)), QPoint(30, 40));
    QCOMPARE(bouton.size(), QSize(132, 34));
    QVERIFY(!bouton.isEnabled());
    m_emplacement->setEnabled(true);
    QVERIFY(bouton.isEnabled());
    m_emplacement->hide();
    QVERIFY(!bouton.isVisible());
    m_emplacement->show();
    QVERIFY(bouton.isVisible());
    // Position and size both change from the 30, 40, 132 x 34 of init(), so a button that followed
    // just one of them would be caught.
    m_emplacement->setGeometry(5, 6, 80, 20);
    QCOMPARE(bouton.mapTo(m_fenetre.get(), QPoint(0, 0)), QPoint(5, 6));
    QCOMPARE(bouton.size(), QSize(80, 20));
    // The hint is the control's, changed at any time.
    m_emplacement->setToolTip(QStringLiteral("Update"));
    // The help event goes to the button, yet the text expected is the one set on the control after
    // the button was built.
    QHelpEvent aide(QEvent::ToolTip, QPoint(4, 4), bouton.mapToGlobal(QPoint(4, 4)));
    QApplication::sendEvent(&bouton, &aide);
    QTRY_COMPARE(QToolTip::text(), QStringLiteral("Update"));
    // Closes the hint so that it does not stay on screen into the next case.
    QToolTip::hideText();
}

// A control hidden before the button is built keeps both hidden until the window shows it.
void tst_BpRollover::emplacementCacheResteCache()
{
    m_emplacement->hide();
    BpRollover bouton(m_emplacement, QStringLiteral("Btn_OK_off"), QStringLiteral("Btn_OK_on"));
    QVERIFY(!bouton.isVisible());
    // Hidden, it ignores the mouse.
    entrer(&bouton);
    QCOMPARE(bouton.EtatCourant(), int(BpRollover::Normal));
    // Showing the control is enough; the case never calls show() on the button.
    m_emplacement->show();
    QVERIFY(bouton.isVisible());
}

// Freed when the window hides and built again when it shows: the second button is the first's
// equal (a dialog shown twice).
void tst_BpRollover::reconstruitApresLiberation()
{
    // One spy on the control spans both rounds, so its count adds up: 1, then 2. A first button
    // still connected after its release would push the second round past 2.
    QSignalSpy clics(m_emplacement, &EmplacementImage::clic);
    for (int fois = 0; fois < 2; ++fois) {
        m_fenetre->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_fenetre.get()));
        auto bouton = std::make_unique<BpRollover>(m_emplacement, QStringLiteral("Btn_OK_off"),
                                                   QStringLiteral("Btn_OK_on"));
        QVERIFY(bouton->isVisible());
        QVERIFY(!bouton->pixmap().isNull());
        // The widget under the mouse at the control's place is the drawn button.
        QWidget* sousLaSouris = m_fenetre->childAt(60, 50);
        QCOMPARE(sousLaSouris, bouton.get());
        QTest::mouseClick(sousLaSouris, Qt::LeftButton);
        QCOMPARE(clics.size(), fois + 1);
        m_fenetre->hide();
        // Released while the window is hidden; the control must then forget the button, or the
        // next round would start with a pointer to a deleted widget.
        bouton.reset();
        QCOMPARE(m_emplacement->Bouton(), nullptr);
    }
}

// In a layout the control keeps its place and asks the size of the picture.
void tst_BpRollover::disposition()
{
    // Declared before the button, so the button is destroyed first and its control is still alive
    // at that moment.
    QWidget fenetre;
    auto* rangee = new QHBoxLayout(&fenetre);
    auto* avant = new EmplacementImage(&fenetre);
    auto* emplacement = new EmplacementImage(&fenetre);
    auto* apres = new EmplacementImage(&fenetre);
    rangee->addWidget(avant);
    rangee->addWidget(emplacement);
    rangee->addWidget(apres);
    fenetre.show();
    BpRollover bouton(emplacement, QStringLiteral("Btn_OK_off"), QStringLiteral("Btn_OK_on"));
    // Still the middle one of indexes 0, 1 and 2: building the button neither takes the control
    // out of the layout nor moves it.
    QCOMPARE(rangee->indexOf(emplacement), 1);
    QCOMPARE(emplacement->sizeHint(), bouton.pixmap().size());
    // Retried because a layout answers a changed size hint through posted events, so the sizes may
    // agree only after the event loop has run.
    QTRY_COMPARE(bouton.size(), emplacement->size());
    QVERIFY(bouton.isVisible());
}

void tst_BpRollover::clicDeLEmplacement()
{
    QSignalSpy clics(m_emplacement, &EmplacementImage::clic);
    BpRollover bouton(m_emplacement, QStringLiteral("Btn_OK_off"), QStringLiteral("Btn_OK_on"));
    // The click lands on the button, while the signal counted is the control's, which is where
    // windows listen.
    QTest::mouseClick(&bouton, Qt::LeftButton);
    QCOMPARE(clics.size(), 1);
    QTest::mouseClick(&bouton, Qt::RightButton);
    QCOMPARE(clics.size(), 1);
    // Disabled through its control, as windows do.
    m_emplacement->setEnabled(false);
    // Sent straight to the button; the count staying at 1 shows that disabling the control is
    // enough to stop clicks.
    QTest::mouseClick(&bouton, Qt::LeftButton);
    QCOMPARE(clics.size(), 1);
}

void tst_BpRollover::imageInconnue()
{
    QVERIFY(!BpRollover::ExisteImage(QStringLiteral("Btn_nothing_off")));
    // A missing picture is not fatal: the button is still built, with an empty pixmap.
    BpRollover bouton(m_emplacement, QStringLiteral("Btn_nothing_off"), QStringLiteral("Btn_nothing_on"));
    QVERIFY(bouton.pixmap().isNull());
}

// QTEST_MAIN creates the QApplication that widgets need. The moc file is included below because
// the Q_OBJECT class is declared in this source file.
QTEST_MAIN(tst_BpRollover)
#include "tst_BpRollover.moc"
