/*
 * Walks the frame tree of a QTextDocument and appends RTF to one member buffer. Ecrire starts the
 * buffer with the header and page size, then EcrireCadre visits the root frame in document order,
 * handing tables to EcrireTable, blocks to EcrireBloc and other frames back to itself. Blocks and
 * table cells share EcrireTexteBloc for their text. The private writers just append, so they
 * belong inside a call of Ecrire, which opens and closes the outer group.
 */
#include "campaigns/EcrivainRtf.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <cmath>

namespace {

// RTF measures in twips, 1440 to the inch: an A4 width of 210 mm gives 11905.5, rounded to 11906.
int Twips(qreal millimetres)
{
    return int(std::lround(millimetres * 1440.0 / 25.4));
}

} // namespace

EcrivainRtf::EcrivainRtf(const QPageLayout& miseEnPage) : m_miseEnPage(miseEnPage) {}

QByteArray EcrivainRtf::Echapper(const QString& texte)
{
    QByteArray sortie;
    for (const QChar c : texte) {
        const char16_t u = c.unicode();
        if (u == u'\\' || u == u'{' || u == u'}') {
            sortie += '\\';
            sortie += char(u);
        } else if (u == u'\t') {
            // The blank ends the control word and is swallowed by the reader; without it a
            // following letter would be read as part of the word.
            sortie += "\\tab ";
        } else if (u == 0x2028 || u == u'\n') {
            sortie += "\\line ";
        } else if (u == 0xA0) {
            sortie += "\\~";
        } else if (u >= 0x20 && u < 0x80) {
            sortie += char(u);
        } else if (u >= 0x20) {
            // Signed 16-bit, with "?" for readers without Unicode.
            sortie += "\\u" + QByteArray::number(int(static_cast<qint16>(u))) + '?';
        }
    }
    return sortie;
}

void EcrivainRtf::EcrireTexteBloc(const QTextBlock& bloc)
{
    for (auto it = bloc.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        const QTextCharFormat f = fragment.charFormat();
        // Each fragment gets a group of its own, so its bold, italic, underline or size ends at
        // the closing brace.
        QByteArray debut = "{";
        if (f.fontWeight() >= QFont::DemiBold)
            debut += "\\b";
        if (f.fontItalic())
            debut += "\\i";
        if (f.fontUnderline())
            debut += "\\ul";
        // \fs counts half points: 10.5 pt is written \fs21. A fragment without an explicit size
        // keeps the \fs20 set by the caller.
        if (f.hasProperty(QTextFormat::FontPointSize))
            debut += "\\fs" + QByteArray::number(int(std::lround(f.fontPointSize() * 2)));
        m_sortie += debut + ' ' + Echapper(fragment.text()) + '}';
    }
}

void EcrivainRtf::EcrireBloc(const QTextBlock& bloc)
{
    // \pard drops the alignment and table membership left by what came before; \plain resets the
    // character format, so the size has to follow it.
    m_sortie += "\\pard\\plain\\fs20";
    switch (bloc.blockFormat().alignment() & Qt::AlignHorizontal_Mask) {
    case Qt::AlignHCenter:
        m_sortie += "\\qc";
        break;
    case Qt::AlignRight:
        m_sortie += "\\qr";
        break;
    case Qt::AlignJustify:
        m_sortie += "\\qj";
        break;
    default:
        m_sortie += "\\ql";
    }
    m_sortie += ' ';
    EcrireTexteBloc(bloc);
    m_sortie += "\\par\n";
}

void EcrivainRtf::EcrireTable(const QTextTable* table)
{
    const QMarginsF marges = m_miseEnPage.margins(QPageLayout::Millimeter);
    const int largeur =
        Twips(m_miseEnPage.fullRect(QPageLayout::Millimeter).width() - marges.left() - marges.right());
    const int colonnes = table->columns();
    for (int r = 0; r < table->rows(); ++r) {
        m_sortie += "\\trowd\\trgaph70";
        // \cellx takes a cell's right edge, not its width. Computing each edge from the full width
        // keeps rounding from adding up: 1000 twips in 3 columns give 333, 666 and 1000.
        for (int c = 1; c <= colonnes; ++c)
            m_sortie += "\\clbrdrt\\brdrs\\clbrdrb\\brdrs\\clbrdrl\\brdrs\\clbrdrr\\brdrs\\cellx" +
                        QByteArray::number(largeur * c / colonnes);
        m_sortie += '\n';
        for (int c = 0; c < colonnes; ++c) {
            const QTextTableCell celle = table->cellAt(r, c);
            m_sortie += "\\pard\\intbl\\plain\\fs20 ";
            // A merged cell writes its text once, at its first position.
            if (celle.row() == r && celle.column() == c) {
                bool premier = true;
                for (auto it = celle.begin(); !it.atEnd(); ++it) {
                    if (!it.currentBlock().isValid())
                        continue;
                    if (!premier)
                        m_sortie += "\\line ";
                    EcrireTexteBloc(it.currentBlock());
                    premier = false;
                }
            }
            // Written for covered positions of a merged cell too, because the row must hold as
            // many \cell as it declared \cellx.
            m_sortie += "\\cell\n";
        }
        m_sortie += "\\row\n";
    }
}

void EcrivainRtf::EcrireCadre(const QTextFrame* cadre)
{
    for (auto it = cadre->begin(); !it.atEnd(); ++it) {
        // A QTextTable is also a QTextFrame, so the table test comes first; otherwise its rows
        // would be written as loose paragraphs.
        if (const QTextFrame* enfant = it.currentFrame()) {
            if (const auto* table = qobject_cast<const QTextTable*>(enfant))
                EcrireTable(table);
            else
                EcrireCadre(enfant);
        } else if (it.currentBlock().isValid()) {
            EcrireBloc(it.currentBlock());
        }
    }
}

QByteArray EcrivainRtf::Ecrire(const QTextDocument& document)
{
    const QRectF page = m_miseEnPage.fullRect(QPageLayout::Millimeter);
    const QMarginsF marges = m_miseEnPage.margins(QPageLayout::Millimeter);
    m_sortie = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl{\\f0\\fswiss Liberation Sans;}}\n";
    m_sortie += "\\paperw" + QByteArray::number(Twips(page.width())) + "\\paperh" +
                QByteArray::number(Twips(page.height())) + "\\margl" +
                QByteArray::number(Twips(marges.left())) + "\\margr" +
                QByteArray::number(Twips(marges.right())) + "\\margt" +
                QByteArray::number(Twips(marges.top())) + "\\margb" +
                QByteArray::number(Twips(marges.bottom())) + '\n';
    if (const QString titre = document.metaInformation(QTextDocument::DocumentTitle); !titre.isEmpty())
        m_sortie += "{\\info{\\title " + Echapper(titre) + "}}\n";
    EcrireCadre(document.rootFrame());
    m_sortie += "}\n";
    return m_sortie;
}
