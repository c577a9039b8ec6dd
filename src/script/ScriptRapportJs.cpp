#include "script/ScriptRapportJs.h"

#include <QDate>
#include <QDateTime>
#include <QFont>
#include <QRegularExpression>
#include <QTextDocument>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <unistd.h>

namespace {

// What the script engine calls for a registered function.
class PontFonctions : public QObject
{
    Q_OBJECT

public:
    ScriptRapport::FonctionUtilisateur* fonction = nullptr;
    const ScriptRapport::Limites* limites = nullptr;

    Q_INVOKABLE QVariant appeler(const QString& nom, const QVariantList& arguments)
    {
        return fonction && *fonction ? (*fonction)(nom, arguments) : QVariant();
    }
    Q_INVOKABLE double limiteElements() const { return double(limites->elements); }
    Q_INVOKABLE double limiteCaracteres() const { return double(limites->caracteres); }
    Q_INVOKABLE double limiteRecherche() const { return double(limites->recherche); }
};

// The engine's built-in functions run in C++, where the watchdog cannot stop them (a callback
// they call, as sort's, is script and stops): those that make or walk a list or a text as long as
// asked, and regular expressions by the text they search, are bounded before they start, typed arrays
// (allocated whole) are not offered, and a value becomes text only once its length is known to
// fit. Gives that conversion, kept out of the scripts' reach.
const char* const Bornes = R"(
(function(pont) {
    function borner(objet, noms, taille, limite, quoi) {
        noms.forEach(function(nom) {
            var f = objet[nom];
            if (typeof f !== "function")
                return;
            Object.defineProperty(objet, nom, {configurable: true, writable: true, value: function() {
                if (taille(this, arguments) > limite())
                    throw new RangeError(quoi + " of the report would be longer than " + limite() + ".");
                return f.apply(this, arguments);
            }});
        });
    }
    function longueur(o) { return o === undefined || o === null ? 0 : Number(o.length) || 0; }
    function elements() { return pont.limiteElements(); }
    function caracteres() { return pont.limiteCaracteres(); }
    borner(Array.prototype, ["join", "toLocaleString", "fill", "map", "forEach", "filter", "reduce",
        "reduceRight", "some", "every", "indexOf", "lastIndexOf", "includes", "find", "findIndex",
        "sort", "reverse", "slice", "splice", "concat", "copyWithin", "flat", "flatMap"],
        longueur, elements, "A list");
    borner(Array, ["from", "of"], function(o, a) { return longueur(a[0]); }, elements, "A list");
    borner(JSON, ["stringify"], function(o, a) { return longueur(a[0]); }, elements, "A list");
    borner(String.prototype, ["repeat"], function(s, a) { return String(s).length * (Number(a[0]) || 0); },
        caracteres, "A text");
    borner(String.prototype, ["padStart", "padEnd"], function(s, a) { return Number(a[0]) || 0; },
        caracteres, "A text");
    function recherche() { return pont.limiteRecherche(); }
    var cherche = "A text searched by a regular expression";
    borner(RegExp.prototype, ["exec", "test", Symbol.match, Symbol.matchAll, Symbol.replace, Symbol.search,
        Symbol.split], function(r, a) { return String(a[0]).length; }, recherche, cherche);
    borner(String.prototype, ["match", "matchAll", "replace", "replaceAll", "search", "split"],
        function(s, a) { return a[0] instanceof RegExp ? String(s).length : 0; }, recherche, cherche);
    ["ArrayBuffer", "SharedArrayBuffer", "DataView", "Int8Array", "Uint8Array", "Uint8ClampedArray",
     "Int16Array", "Uint16Array", "Int32Array", "Uint32Array", "Float32Array", "Float64Array"].forEach(
        function(nom) { delete this[nom]; }, this);
    return function(valeur) {
        var texte = valeur === undefined || valeur === null ? "" : String(valeur);
        if (texte.length > caracteres())
            throw new RangeError("A text of the report is longer than " + caracteres() + " characters.");
        return texte;
    };
}).call(this, __pont)
)";

const char* const Prelude = R"(
function pct(part, tout) {
    part = Number(part) || 0; tout = Number(tout) || 0;
    return (tout > 0 ? (100 * part / tout) : 0).toFixed(1) + " %";
}
function num(valeur, decimales) { return (Number(valeur) || 0).toFixed(decimales || 0); }
)";

[[noreturn]] void Refuser(const QString& raison)
{
    throw std::runtime_error(raison.toStdString());
}

// The resident memory of the process, in bytes (0 when unknown).
qint64 MemoireResidente()
{
    std::FILE* statm = std::fopen("/proc/self/statm", "re");
    if (!statm)
        return 0;
    long taille = 0;
    long residente = 0;
    const bool lue = std::fscanf(statm, "%ld %ld", &taille, &residente) == 2;
    std::fclose(statm);
    return lue ? qint64(residente) * ::sysconf(_SC_PAGESIZE) : 0;
}

// Runs `alarme` on a thread of its own once `limite` has passed, or once the process has grown by
// more than `memoire` bytes (0: no bound), unless destroyed before. Memory is looked at often: the
// engine can only be stopped between two of its operations, and one can grow a text to twice its
// length.
class ChienDeGarde
{
public:
    ChienDeGarde(std::chrono::milliseconds limite, qint64 memoire, std::function<void()> alarme)
        : m_alarme(std::move(alarme)), m_memoireMax(memoire), m_memoireDebut(MemoireResidente()),
          m_fil([this, limite] { Surveiller(limite); })
    {
    }
    ~ChienDeGarde()
    {
        {
            const std::lock_guard verrou(m_mutex);
            m_fini = true;
        }
        m_condition.notify_all();
        m_fil.join();
    }
    ChienDeGarde(const ChienDeGarde&) = delete;
    ChienDeGarde& operator=(const ChienDeGarde&) = delete;

    bool Declenche() const { return m_declenche; }
    // The alarm came from the memory bound.
    bool MemoireDepassee() const { return m_memoireDepassee; }

private:
    void Surveiller(std::chrono::milliseconds limite)
    {
        constexpr std::chrono::milliseconds tranche(10);
        const auto fin = std::chrono::steady_clock::now() + limite;
        std::unique_lock verrou(m_mutex);
        for (;;) {
            const auto maintenant = std::chrono::steady_clock::now();
            if (maintenant >= fin)
                break;
            if (m_condition.wait_for(verrou,
                                     std::min<std::chrono::steady_clock::duration>(tranche, fin - maintenant),
                                     [this] { return m_fini; }))
                return;
            if (m_memoireMax > 0 && m_memoireDebut > 0 &&
                MemoireResidente() - m_memoireDebut > m_memoireMax) {
                m_memoireDepassee = true;
                break;
            }
        }
        m_declenche = true;
        m_alarme();
    }

    std::function<void()> m_alarme;
    const qint64 m_memoireMax;
    const qint64 m_memoireDebut;
    std::atomic<bool> m_memoireDepassee{false};
    std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_fini = false;
    std::atomic<bool> m_declenche{false};
    std::thread m_fil; // last: it starts once the rest is made
};

[[noreturn]] void EchecScript(const QString& expression, const QJSValue& erreur)
{
    throw std::runtime_error(QStringLiteral("Report expression \"%1\" failed: %2")
                                 .arg(expression, erreur.toString())
                                 .toStdString());
}

} // namespace

struct ScriptRapportJs::Noeud
{
    enum class Genre
    {
        Texte,
        Expression,
        Chaque,
        Si
    } genre;
    QString texte; // text, expression, dataset name or condition
    std::vector<Noeud> enfants;
};

ScriptRapportJs::ScriptRapportJs() : m_pont(new PontFonctions)
{
    static_cast<PontFonctions*>(m_pont)->fonction = &m_fonction;
    static_cast<PontFonctions*>(m_pont)->limites = &m_limites;
    m_js.globalObject().setProperty(QStringLiteral("__pont"), m_js.newQObject(m_pont));
    m_js.evaluate(QString::fromLatin1(Prelude));
    m_enTexte = m_js.evaluate(QString::fromLatin1(Bornes));
}

ScriptRapportJs::~ScriptRapportJs() = default; // the engine owns the bridge

bool ScriptRapportJs::AjouterFonction(const QString& declaration)
{
    static const QRegularExpression forme(QStringLiteral(R"(^\s*function\s+([A-Za-z_]\w*)\s*\()"),
                                          QRegularExpression::CaseInsensitiveOption);
    const auto trouve = forme.match(declaration);
    if (!trouve.hasMatch())
        return false;
    const QString nom = trouve.captured(1);
    const QJSValue resultat =
        m_js.evaluate(QStringLiteral("(function() { var n = \"%1\"; this[n] = function() { return "
                                     "__pont.appeler(n, Array.prototype.slice.call(arguments)); }; })()")
                          .arg(nom));
    return !resultat.isError();
}

void ScriptRapportJs::DefinirFonctionUtilisateur(FonctionUtilisateur gestionnaire)
{
    m_fonction = std::move(gestionnaire);
}

QJSValue ScriptRapportJs::VersScript(const QVariantMap& valeurs)
{
    QJSValue objet = m_js.newObject();
    for (auto it = valeurs.cbegin(); it != valeurs.cend(); ++it) {
        const QVariant& v = it.value();
        QJSValue valeur;
        if (v.isNull())
            valeur = QJSValue(QJSValue::NullValue);
        else if (v.typeId() == QMetaType::QDateTime)
            // To the second, as SQLite's dates read.
            valeur = v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        else if (v.typeId() == QMetaType::QDate)
            valeur = v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        else
            valeur = m_js.toScriptValue(v);
        objet.setProperty(it.key(), valeur);
    }
    return objet;
}

void ScriptRapportJs::DefinirLigne(const QString& nom, const QVariantMap& valeurs)
{
    const QJSValue ligne = VersScript(valeurs);
    m_jeuxLus.insert(nom, ligne);
    m_js.globalObject().setProperty(nom, ligne);
}

void ScriptRapportJs::DefinirRequetes(Requetes requetes)
{
    m_requetes = std::move(requetes);
}

void ScriptRapportJs::DefinirRequete(const QString& nom, const QString& sql)
{
    m_sqlRequetes.insert(nom, sql);
    m_jeuxLus.remove(nom);
}

bool ScriptRapportJs::ChargerDepuisFichier(const QString& chemin)
{
    m_expressions.clear();
    m_chemin = chemin;
    if (!m_gabarit.Charger(chemin)) {
        m_erreur = m_gabarit.Erreur();
        return false;
    }
    m_erreur.clear();
    return true;
}

QJSValue ScriptRapportJs::LireJeu(const QString& sql)
{
    if (!m_requetes.lire)
        throw std::runtime_error("The report has no database connection.");
    QJSValue lignes = m_js.newArray();
    quint32 n = 0;
    m_requetes.lire(sql, [&](const QVariantMap& valeurs) {
        VerifierArret();
        if (n >= m_limites.elements)
            Refuser(QStringLiteral("The query \"%1\" gives more than %2 rows.")
                        .arg(sql.left(80))
                        .arg(m_limites.elements));
        lignes.setProperty(n++, VersScript(valeurs));
    });
    return lignes;
}

QJSValue ScriptRapportJs::Jeu(const QString& nom)
{
    if (const auto it = m_jeuxLus.constFind(nom); it != m_jeuxLus.cend())
        return *it;
    QJSValue jeu;
    if (const auto sql = m_sqlRequetes.constFind(nom); sql != m_sqlRequetes.cend()) {
        jeu = LireJeu(*sql);
    } else {
        const auto& jeux = m_gabarit.Jeux();
        const auto trouve = std::find_if(jeux.cbegin(), jeux.cend(),
                                         [&](const GabaritRapport::Jeu& j) { return j.nom == nom; });
        if (trouve == jeux.cend()) {
            // A list the template's scripts made.
            if (const QJSValue global = m_js.globalObject().property(nom); global.isArray())
                return global;
            throw std::runtime_error(
                QStringLiteral("The report names an unknown dataset \"%1\".").arg(nom).toStdString());
        }
        jeu = LireJeu(Texte(trouve->expressionSql));
    }
    m_jeuxLus.insert(nom, jeu);
    m_js.globalObject().setProperty(nom, jeu);
    return jeu;
}

QJSValue ScriptRapportJs::Valeur(const QString& expression)
{
    auto it = m_expressions.find(expression);
    if (it == m_expressions.end()) {
        const QJSValue fonction =
            m_js.evaluate(QStringLiteral("(function() { return (%1\n); })").arg(expression));
        if (fonction.isError())
            EchecScript(expression, fonction);
        it = m_expressions.insert(expression, fonction);
    }
    const QJSValue resultat = it->call();
    if (resultat.isError())
        EchecScript(expression, resultat);
    return resultat;
}

QString ScriptRapportJs::Texte(const QString& expression)
{
    const QJSValue texte = m_enTexte.call({Valeur(expression)});
    if (texte.isError())
        EchecScript(expression, texte);
    return texte.toString();
}

// Splits text at {{...}} up to the closing tag `fin` ("/each", "/if" or empty for the end).
std::vector<ScriptRapportJs::Noeud> ScriptRapportJs::Analyser(const QString& texte, qsizetype& position,
                                                              const QString& fin, int profondeur)
{
    if (profondeur > m_limites.profondeur)
        Refuser(QStringLiteral("The report body nests {{#if}} and {{#each}} more than %1 levels deep.")
                    .arg(m_limites.profondeur));
    std::vector<Noeud> noeuds;
    while (position < texte.size()) {
        const qsizetype debut = texte.indexOf(QStringLiteral("{{"), position);
        if (debut < 0) {
            noeuds.push_back({Noeud::Genre::Texte, texte.mid(position), {}});
            position = texte.size();
            break;
        }
        if (debut > position)
            noeuds.push_back({Noeud::Genre::Texte, texte.mid(position, debut - position), {}});
        const qsizetype finBalise = texte.indexOf(QStringLiteral("}}"), debut + 2);
        if (finBalise < 0)
            throw std::runtime_error("A {{ of the report body is not closed.");
        const QString balise = texte.mid(debut + 2, finBalise - debut - 2).trimmed();
        position = finBalise + 2;
        if (balise.startsWith(u'/')) {
            if (balise != fin)
                throw std::runtime_error(
                    QStringLiteral("Unexpected {{%1}} in the report body.").arg(balise).toStdString());
            return noeuds;
        }
        if (balise.startsWith(QLatin1String("#each "))) {
            Noeud n{Noeud::Genre::Chaque, balise.mid(6).trimmed(), {}};
            n.enfants = Analyser(texte, position, QStringLiteral("/each"), profondeur + 1);
            noeuds.push_back(std::move(n));
        } else if (balise.startsWith(QLatin1String("#if "))) {
            Noeud n{Noeud::Genre::Si, balise.mid(4).trimmed(), {}};
            n.enfants = Analyser(texte, position, QStringLiteral("/if"), profondeur + 1);
            noeuds.push_back(std::move(n));
        } else {
            noeuds.push_back({Noeud::Genre::Expression, balise, {}});
        }
    }
    if (!fin.isEmpty())
        throw std::runtime_error(
            QStringLiteral("{{%1}} is missing in the report body.").arg(fin).toStdString());
    return noeuds;
}

void ScriptRapportJs::VerifierArret() const
{
    // The watchdog interrupted the engine; the caller tells the reason.
    if (m_js.isInterrupted())
        Refuser(QStringLiteral("The report was stopped."));
}

void ScriptRapportJs::CompterElements(qint64 nombre, const QString& quoi)
{
    if (nombre > m_limites.elements - m_elements)
        Refuser(QStringLiteral("%1 gives more than %2 items: a report shows at most %2 in all.")
                    .arg(quoi)
                    .arg(m_limites.elements));
    m_elements += nombre;
}

void ScriptRapportJs::Rendre(const std::vector<Noeud>& noeuds, QString& sortie)
{
    for (const Noeud& n : noeuds) {
        VerifierArret();
        switch (n.genre) {
        case Noeud::Genre::Texte:
            sortie += n.texte;
            break;
        case Noeud::Genre::Expression:
            sortie += Texte(n.texte).toHtmlEscaped();
            break;
        case Noeud::Genre::Si:
            if (Valeur(n.texte).toBool())
                Rendre(n.enfants, sortie);
            break;
        case Noeud::Genre::Chaque:
            RendreChaque(n, sortie);
            break;
        }
        if (sortie.size() > m_limites.caracteres)
            Refuser(QStringLiteral("The report is longer than %1 characters.").arg(m_limites.caracteres));
    }
}

void ScriptRapportJs::RendreChaque(const Noeud& chaque, QString& sortie)
{
    const QJSValue jeu = Jeu(chaque.texte);
    // A script may give any length (up to 2^32 - 1), or none.
    const double longueur = jeu.property(QStringLiteral("length")).toNumber();
    VerifierArret();
    const qint64 nombre = longueur > 0 ? qint64(std::min(longueur, 9.0e15)) : 0;
    CompterElements(nombre, QStringLiteral("{{#each %1}}").arg(chaque.texte));
    QJSValue global = m_js.globalObject();
    const QJSValue ligneAvant = global.property(QStringLiteral("row"));
    const QJSValue indiceAvant = global.property(QStringLiteral("index"));
    for (qint64 i = 0; i < nombre; ++i) {
        global.setProperty(QStringLiteral("row"), jeu.property(quint32(i)));
        global.setProperty(QStringLiteral("index"), double(i + 1));
        Rendre(chaque.enfants, sortie);
    }
    global.setProperty(QStringLiteral("row"), ligneAvant);
    global.setProperty(QStringLiteral("index"), indiceAvant);
}

QString ScriptRapportJs::ProduireHtmlSurveille()
{
    // Datasets named by the body or by other datasets' expressions are read up front, so that
    // expressions can use them outside {{#each}}.
    QString cherche = m_gabarit.Corps();
    for (const auto& jeu : m_gabarit.Jeux())
        cherche += u'\n' + jeu.expressionSql;
    const auto nomme = [&](const QString& nom) {
        return QRegularExpression(QStringLiteral("\\b%1\\b").arg(QRegularExpression::escape(nom)))
            .match(cherche)
            .hasMatch();
    };
    for (const QString& script : m_gabarit.Scripts()) {
        cherche += u'\n' + script;
        if (const QJSValue resultat = m_js.evaluate(script); resultat.isError())
            EchecScript(script.left(80), resultat);
    }
    for (auto it = m_sqlRequetes.cbegin(); it != m_sqlRequetes.cend(); ++it)
        if (nomme(it.key()))
            Jeu(it.key());
    for (const auto& jeu : m_gabarit.Jeux())
        Jeu(jeu.nom);
    qsizetype position = 0;
    const std::vector<Noeud> noeuds = Analyser(m_gabarit.Corps(), position, {}, 0);
    QString html;
    Rendre(noeuds, html);
    return html;
}

void ScriptRapportJs::Abandonner()
{
    m_abandon = true;
    m_js.setInterrupted(true);
    if (m_requetes.interrompre)
        m_requetes.interrompre();
}

QString ScriptRapportJs::ProduireHtml()
{
    // An Abandonner that came before is not undone: it set the flag before interrupting.
    m_js.setInterrupted(false);
    if (m_abandon)
        m_js.setInterrupted(true);
    m_elements = 0;
    // The server stops a query a moment after the watchdog, so that the reason told is the time.
    if (m_requetes.definirDureeMaximale)
        m_requetes.definirDureeMaximale(m_limites.dureeMs + 1000);
    QString html;
    bool depasse = false;
    bool memoire = false;
    {
        const ChienDeGarde garde(std::chrono::milliseconds(m_limites.dureeMs), m_limites.memoire, [this] {
            m_js.setInterrupted(true);
            if (m_requetes.interrompre)
                m_requetes.interrompre();
        });
        try {
            html = ProduireHtmlSurveille();
        } catch (const std::exception&) {
            if (m_abandon)
                Refuser(QStringLiteral("It was stopped."));
            if (!garde.Declenche())
                throw;
            depasse = true;
            memoire = garde.MemoireDepassee();
        }
    }
    m_js.setInterrupted(false);
    if (memoire) {
        // What it built is given back before the next report.
        m_js.collectGarbage();
        Refuser(QStringLiteral("It used more than %1 MB of memory and was stopped.")
                    .arg(m_limites.memoire / (1024 * 1024)));
    }
    if (depasse)
        Refuser(QStringLiteral("It ran longer than %1 s and was stopped.").arg(m_limites.dureeMs / 1000.0));
    return html;
}

std::unique_ptr<QTextDocument> ScriptRapportJs::Preparer()
{
    m_erreur.clear();
    try {
        const QString html = ProduireHtml();
        auto document = std::make_unique<QTextDocument>();
        document->setDefaultFont(QFont(QStringLiteral("Liberation Sans"), 10));
        document->setHtml(html);
        document->setMetaInformation(QTextDocument::DocumentTitle, m_gabarit.Titre());
        return document;
    } catch (const std::exception& e) {
        m_erreur = QStringLiteral("The report \"%1\" cannot be shown.\n%2")
                       .arg(m_chemin, QString::fromStdString(e.what()));
    }
    return nullptr;
}

#include "ScriptRapportJs.moc"
