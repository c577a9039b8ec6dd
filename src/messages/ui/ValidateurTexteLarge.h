#pragma once

#include <QString>
#include <QValidator>

class QLineEdit;

// A field whose text is stored in UTF-7 in a column of `taille` characters: what is typed or pasted
// past what the column holds is refused as it comes (a paste keeps its beginning that fits). A text
// put in whole (the stored one, one offered back from a copy) is never cut: the user shortens it,
// and only shortening is let through until it fits.
class ValidateurTexteLarge : public QValidator
{
    Q_OBJECT

public:
    ValidateurTexteLarge(QLineEdit* edit, int taille);

    State validate(QString& texte, int& position) const override;
    int Taille() const { return m_taille; }

private:
    QLineEdit* m_edit;
    int m_taille;
    QString m_precedent; // the text as the field last showed it
};
