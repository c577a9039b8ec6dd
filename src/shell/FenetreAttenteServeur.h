#pragma once

#include <QWidget>

class QLabel;
class QSocketNotifier;

// The small notice that the program waits for its database server, shown by a process of its own
// ("avisAttente") while the main window's thread is blocked in that wait and paints nothing. It
// stays on top without taking the focus; its running bar shows that the program is alive.
class FenetreAttenteServeur : public QWidget
{
    Q_OBJECT

public:
    explicit FenetreAttenteServeur(const QString& texte, QWidget* parent = nullptr);
    QString Texte() const;
    void DefinirTexte(const QString& texte);

    // The notice program's texts after its first: one line each (LigneTexte) on `descripteur`,
    // its standard input; the last line read is shown.
    void SuivreTextes(int descripteur);
    static QByteArray LigneTexte(const QString& texte);
    static QString LireLigneTexte(QByteArrayView ligne);

    // Over the middle of the main window's frame `cadre` (none known: of the screen), whole on the
    // screen that holds the frame's middle.
    void Placer(const QRect& cadre);
    // Where a notice of `taille` goes: centred on `cadre` (when valid, else on `ecran`), moved
    // within `ecran`, and no larger than it.
    static QRect Emplacement(const QSize& taille, const QRect& cadre, const QRect& ecran);
    // The frame as the notice program's second argument gives it: "x,y,width,height".
    static QString TexteCadre(const QRect& cadre);
    static QRect LireCadre(const QString& texte);

private:
    void LireTextes(int descripteur);

    QLabel* m_texte;
    QSocketNotifier* m_notificateur = nullptr;
    QByteArray m_recu;
};
