// ctest-labels: gui
#include "shell/MiseEnPageSuspendue.h"

#include <QLabel>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A page whose label fills it, once laid out.
struct Page
{
    QWidget* page = new QWidget;
    QLabel* texte = new QLabel(QStringLiteral("Subject"), page);

    Page()
    {
        auto* disposition = new QVBoxLayout(page);
        disposition->setContentsMargins(0, 0, 0, 0);
        disposition->addWidget(texte);
    }
};

} // namespace

class tst_MiseEnPageSuspendue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Added before the window shows, the first page is not laid out then, but is once the window
    // is on screen, with its layout working as before.
    void avantAffichageMiseEnPageALAffichage()
    {
        QTabWidget onglets;
        onglets.resize(400, 300);
        Page premiere;
        const QRect avant = premiere.texte->geometry();
        {
            const MiseEnPageSuspendue suspension(premiere.page, onglets);
            onglets.addTab(premiere.page, QStringLiteral("First"));
        }
        QCOMPARE(onglets.currentWidget(), premiere.page);
        QCOMPARE(premiere.texte->geometry(), avant);
        QVERIFY(premiere.page->layout()->isEnabled());

        onglets.show();
        QVERIFY(QTest::qWaitForWindowExposed(&onglets));
        QVERIFY(premiere.texte->isVisible());
        QCOMPARE(premiere.texte->geometry(), premiere.page->rect());
        // The layout follows the page's size afterwards.
        onglets.resize(500, 350);
        QVERIFY(QTest::qWaitFor([&] { return premiere.texte->geometry() == premiere.page->rect(); }));
        QCOMPARE(premiere.texte->width(), premiere.page->width());
    }

    // In a window on screen a page added is laid out as it shows, as without the suspension.
    void fenetreAffichee()
    {
        QTabWidget onglets;
        onglets.resize(400, 300);
        onglets.show();
        QVERIFY(QTest::qWaitForWindowExposed(&onglets));
        Page page;
        {
            const MiseEnPageSuspendue suspension(page.page, onglets);
            onglets.addTab(page.page, QStringLiteral("Added"));
        }
        onglets.setCurrentWidget(page.page);
        QVERIFY(page.texte->isVisible());
        QCOMPARE(page.texte->geometry(), page.page->rect());
        QVERIFY(page.page->layout()->isEnabled());
    }

    // A layout the owner had disabled stays so.
    void etatRendu()
    {
        QTabWidget onglets;
        Page page;
        page.page->layout()->setEnabled(false);
        {
            const MiseEnPageSuspendue suspension(page.page, onglets);
            onglets.addTab(page.page, QStringLiteral("Page"));
        }
        QVERIFY(!page.page->layout()->isEnabled());
    }
};

QTEST_MAIN(tst_MiseEnPageSuspendue)
#include "tst_MiseEnPageSuspendue.moc"
