#pragma once

#include <QByteArray>
#include <QPageLayout>

class QTextBlock;
class QTextFrame;
class QTextTable;
class QTextDocument;

// A laid-out report as RTF 1.x: paragraphs with their alignment, bold, italic, underline and font
// size, and tables as rows of equal cells. Text outside ASCII goes as \u escapes, so any
// character survives.
class EcrivainRtf
{
public:
    explicit EcrivainRtf(const QPageLayout& miseEnPage);
    QByteArray Ecrire(const QTextDocument& document);

    // Text escaped for RTF.
    static QByteArray Echapper(const QString& texte);

private:
    void EcrireCadre(const QTextFrame* cadre);
    void EcrireTable(const QTextTable* table);
    void EcrireTexteBloc(const QTextBlock& bloc);
    void EcrireBloc(const QTextBlock& bloc);

    QPageLayout m_miseEnPage;
    QByteArray m_sortie;
};
