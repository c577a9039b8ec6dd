/*
 * Reads a report template into memory. Charger resets the object, loads the whole file, then walks
 * the children of the root element once to fill the scripts, datasets and body, while LirePage
 * turns the page attributes into a layout. A failure puts its reason in m_erreur and returns
 * false, but what was read before it stays in the fields, so the contents are meant for use only
 * after a true result.
 */
#include "campaigns/GabaritRapport.h"

#include <QFile>
#include <QPageSize>
#include <QXmlStreamReader>

QPageLayout GabaritRapport::MiseEnPageParDefaut()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                       QPageLayout::Millimeter);
}

// Absent attributes arrive as empty texts and keep the defaults. The layout is replaced only once
// size and margins are both accepted; an orientation other than "landscape" counts as portrait.
bool GabaritRapport::LirePage(const QString& taille, const QString& orientation, const QString& marges)
{
    QPageSize page(QPageSize::A4);
    if (!taille.isEmpty()) {
        const QString nom = taille.trimmed().toUpper();
        if (nom == u"A4")
            page = QPageSize(QPageSize::A4);
        else if (nom == u"A3")
            page = QPageSize(QPageSize::A3);
        else if (nom == u"LETTER")
            page = QPageSize(QPageSize::Letter);
        else if (nom == u"LEGAL")
            page = QPageSize(QPageSize::Legal);
        else
            return false;
    }
    const auto sens = orientation.compare(QLatin1String("landscape"), Qt::CaseInsensitive) == 0
                          ? QPageLayout::Landscape
                          : QPageLayout::Portrait;
    double mm = 10;
    if (!marges.isEmpty()) {
        bool ok = false;
        mm = marges.toDouble(&ok);
        // One figure serves all four sides, in millimetres, 0 and 100 included; "10mm" is refused
        // because the whole text must be a number.
        if (!ok || mm < 0 || mm > 100)
            return false;
    }
    m_miseEnPage = QPageLayout(page, sens, QMarginsF(mm, mm, mm, mm), QPageLayout::Millimeter);
    return true;
}

bool GabaritRapport::Charger(const QString& chemin)
{
    m_erreur.clear();
    m_titre.clear();
    m_jeux.clear();
    m_scripts.clear();
    m_corps.clear();
    m_miseEnPage = MiseEnPageParDefaut();
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly)) {
        m_erreur =
            QStringLiteral("Cannot read the report template \"%1\": %2").arg(chemin, fichier.errorString());
        return false;
    }
    const QByteArray octets = fichier.readAll();
    // Blank lines or a byte-order mark before the declaration are what a text editor leaves at
    // the top: read past them rather than refuse the file, its lines still counted from the top.
    qsizetype debut = octets.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    qint64 lignesSautees = 0;
    for (; debut < octets.size() && QChar::isSpace(uchar(octets.at(debut))); ++debut)
        lignesSautees += octets.at(debut) == '\n' ? 1 : 0;
    QXmlStreamReader xml(octets.mid(debut));
    const auto echec = [&](const QString& pourquoi) {
        m_erreur = QStringLiteral("The report template \"%1\" is not valid (line %2): %3")
                       .arg(chemin)
                       .arg(xml.lineNumber() + lignesSautees)
                       .arg(pourquoi);
        return false;
    };
    if (!xml.readNextStartElement() || xml.name() != u"report")
        return echec(QStringLiteral("it must begin with <report>") +
                     (xml.hasError() ? QStringLiteral(" (%1)").arg(xml.errorString()) : QString()));
    m_titre = xml.attributes().value(QLatin1String("title")).toString();
    bool corpsLu = false;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"page") {
            const auto a = xml.attributes();
            if (!LirePage(a.value(QLatin1String("size")).toString(),
                          a.value(QLatin1String("orientation")).toString(),
                          a.value(QLatin1String("margins")).toString()))
                return echec(QStringLiteral("unknown page size or margins"));
            // Moves past the end of the page element; otherwise the next readNextStartElement
            // would meet that end, return false and stop the loop early.
            xml.skipCurrentElement();
        } else if (xml.name() == u"dataset") {
            const QString nom = xml.attributes().value(QLatin1String("name")).toString();
            if (nom.isEmpty())
                return echec(QStringLiteral("a dataset has no name"));
            m_jeux.append({nom, xml.readElementText().trimmed()});
        } else if (xml.name() == u"script") {
            m_scripts << xml.readElementText();
        } else if (xml.name() == u"body") {
            // A child element inside the text is an error for readElementText, so HTML markup in
            // the body has to be escaped or put in a CDATA section.
            m_corps = xml.readElementText();
            corpsLu = true;
        } else {
            return echec(QStringLiteral("unknown element <%1>").arg(xml.name()));
        }
    }
    // The loop ends in the same way at the closing tag and on malformed XML; only this test tells
    // a file cut short after its body from a complete one.
    if (xml.hasError())
        return echec(xml.errorString());
    if (!corpsLu)
        return echec(QStringLiteral("it has no <body>"));
    return true;
}
