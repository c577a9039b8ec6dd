#include "campaigns/LigneRapport.h"

LigneRapport::LigneRapport(const QStringList& noms) : m_noms(noms)
{
    for (const QString& nom : m_noms)
        m_valeurs.insert(nom, QVariant());
    Situer();
}

void LigneRapport::Situer()
{
    m_cases.clear();
    for (const QString& nom : std::as_const(m_noms))
        m_cases.push_back(&m_valeurs.find(nom).value());
}

void LigneRapport::Commencer()
{
    // The reader kept the last row: it keeps it as it was.
    if (!m_valeurs.isDetached()) {
        m_valeurs.detach();
        Situer();
    }
}

void LigneRapport::DefinirTexte(int colonne, const char* utf8, qsizetype octets)
{
    QVariant& valeur = *m_cases[colonne];
    if (valeur.typeId() != QMetaType::QString)
        valeur = QString();
    // The text already there, when no one else holds it, takes the new one in place: no UTF-8 text
    // has more UTF-16 units than bytes.
    QString& texte = *static_cast<QString*>(valeur.data());
    texte.resize(octets);
    QChar* fin = m_utf8.appendToBuffer(texte.data(), QByteArrayView(utf8, octets));
    texte.truncate(fin - texte.constData());
}

void LigneRapport::DefinirBlob(int colonne, const char* octets, qsizetype nombre)
{
    *m_cases[colonne] = QByteArray(octets, nombre);
}
