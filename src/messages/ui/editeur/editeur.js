// The editing side of the HTML editor: the document in design mode, our own undo history over the
// body (so that table changes made through the DOM are undone like the rest), the formatting
// commands, the table operations and the source as the document holds it. Runs in the
// application's own world; the page's scripts never run.
(function () {
    'use strict';
    if (window.editeur)
        return;

    var etat = {
        modifie: false,
        pile: [],
        refaire: [],
        derniereSaisie: 0,
        typeSaisie: '',
        dansCommande: false,
        plage: null,
        pont: null,
        // Changes made to the body, reports sent, a report planned, a change not yet reported.
        version: 0,
        sequence: 0,
        planifie: false,
        // Mouse presses the document has handled: the program tells a report made after a press
        // from one made before.
        pressions: 0,
        sourceSale: false
    };
    var TailleHistorique = 100;
    var Alignements = ['', 'left', 'right', 'center'];
    var AlignementsVerticaux = ['', 'top', 'middle', 'bottom', 'baseline'];

    function corps() {
        return document.body;
    }

    function instantane() {
        return corps() ? corps().innerHTML : '';
    }

    function memoriser(avant) {
        etat.pile.push(avant);
        if (etat.pile.length > TailleHistorique)
            etat.pile.shift();
        etat.refaire = [];
    }

    function changer() {
        etat.modifie = true;
        etat.version += 1;
        etat.sourceSale = true;
        planifier();
    }

    // The state the program answers from: sent after every change of the body or the selection,
    // a burst of events making one report.
    function rapport(avecSource) {
        var r = {
            document: location.hash,
            sequence: ++etat.sequence,
            version: etat.version,
            modifie: etat.modifie,
            pressions: etat.pressions,
            selection: editeur.selection(),
            tableau: editeur.infosTableau(),
            cellule: editeur.cellule(),
            couleurTexte: document.queryCommandValue('foreColor') || '',
            couleurFond: document.queryCommandValue('backColor') || ''
        };
        if (avecSource) {
            etat.sourceSale = false;
            r.source = editeur.source();
        }
        return r;
    }

    function publier() {
        etat.planifie = false;
        if (etat.pont)
            etat.pont.Etat(JSON.stringify(rapport(etat.sourceSale)));
    }

    // At the end of the event's handling rather than by a timer: the page's scripts are off,
    // and with them the document's timers, even for our own world.
    function planifier() {
        if (etat.planifie)
            return;
        etat.planifie = true;
        Promise.resolve().then(publier);
    }

    // A change made by one of our operations: one step of the history when the body changed.
    function operation(action) {
        var avant = instantane();
        restaurerSelection();
        etat.dansCommande = true;
        var resultat;
        try {
            resultat = action();
        } finally {
            etat.dansCommande = false;
        }
        if (instantane() !== avant) {
            memoriser(avant);
            changer();
        }
        return resultat;
    }

    function restaurerSelection() {
        var s = window.getSelection();
        if (s.rangeCount === 0 && etat.plage) {
            s.addRange(etat.plage);
        }
    }

    function plage() {
        var s = window.getSelection();
        if (s.rangeCount > 0)
            return s.getRangeAt(0);
        return etat.plage;
    }

    function ancetre(noeud, noms) {
        while (noeud && noeud !== document.documentElement) {
            if (noeud.nodeType === 1 && noms.indexOf(noeud.tagName) >= 0)
                return noeud;
            noeud = noeud.parentNode;
        }
        return null;
    }

    // The node a range stands on: the element it selects whole, else its start.
    function noeudDe(r) {
        if (!r)
            return null;
        var n = r.startContainer;
        if (n.nodeType === 1 && !r.collapsed && r.endContainer === n && r.endOffset === r.startOffset + 1)
            return n.childNodes[r.startOffset];
        return n;
    }

    function celluleCourante() {
        return ancetre(noeudDe(plage()), ['TD', 'TH']);
    }

    function tableauCourant() {
        return ancetre(noeudDe(plage()), ['TABLE']);
    }

    function cellulesSelectionnees() {
        var r = plage();
        var table = tableauCourant();
        if (!r || !table || r.collapsed)
            return [];
        var cellules = [];
        var toutes = table.querySelectorAll('td, th');
        for (var i = 0; i < toutes.length; ++i)
            if (ancetre(toutes[i], ['TABLE']) === table && r.intersectsNode(toutes[i]))
                cellules.push(toutes[i]);
        return cellules;
    }

    function nombreColonnes(table) {
        var max = 0;
        for (var i = 0; i < table.rows.length; ++i) {
            var n = 0;
            for (var j = 0; j < table.rows[i].cells.length; ++j)
                n += table.rows[i].cells[j].colSpan || 1;
            max = Math.max(max, n);
        }
        return max;
    }

    function nouvelleCellule(modele) {
        var c = document.createElement(modele ? modele.tagName.toLowerCase() : 'td');
        if (modele) {
            for (var i = 0; i < modele.attributes.length; ++i) {
                var a = modele.attributes[i];
                if (a.name !== 'colspan' && a.name !== 'rowspan')
                    c.setAttribute(a.name, a.value);
            }
        }
        c.innerHTML = '&nbsp;';
        return c;
    }

    function attribut(element, nom, valeur) {
        if (valeur === '' || valeur === null || valeur === undefined)
            element.removeAttribute(nom);
        else
            element.setAttribute(nom, String(valeur));
    }

    function longueur(valeur, pourcent) {
        return valeur > 0 ? String(valeur) + (pourcent ? '%' : '') : '';
    }

    function lireLongueur(texte) {
        texte = (texte || '').trim();
        return {valeur: parseInt(texte, 10) || 0, pourcent: /%$/.test(texte)};
    }

    function lireTableau(table) {
        var largeur = lireLongueur(table.getAttribute('width'));
        var entier = function (nom) {
            var v = table.getAttribute(nom);
            return v === null || v === '' ? -1 : (parseInt(v, 10) || 0);
        };
        return {
            BgColor: table.getAttribute('bgcolor') || '',
            BorderColor: table.getAttribute('bordercolor') || '',
            BorderSize: parseInt(table.getAttribute('border'), 10) || 0,
            Align: Math.max(0, Alignements.indexOf((table.getAttribute('align') || '').toLowerCase())),
            Width: largeur.valeur,
            WidthInPercent: largeur.pourcent,
            CellPadding: entier('cellpadding'),
            CellSpacing: entier('cellspacing'),
            Background: table.getAttribute('background') || ''
        };
    }

    function ecrireTableau(table, a) {
        attribut(table, 'bgcolor', a.BgColor);
        attribut(table, 'bordercolor', a.BorderColor);
        attribut(table, 'border', String(a.BorderSize || 0));
        attribut(table, 'align', Alignements[a.Align] || '');
        attribut(table, 'width', longueur(a.Width, a.WidthInPercent));
        attribut(table, 'cellpadding', a.CellPadding >= 0 ? String(a.CellPadding) : '');
        attribut(table, 'cellspacing', a.CellSpacing >= 0 ? String(a.CellSpacing) : '');
        attribut(table, 'background', a.Background);
    }

    function lireCellule(c) {
        var l = lireLongueur(c.getAttribute('width'));
        var h = lireLongueur(c.getAttribute('height'));
        return {
            Width: l.valeur,
            WidthInPercent: l.pourcent,
            Height: h.valeur,
            HeightInPercent: h.pourcent,
            BgColor: c.getAttribute('bgcolor') || '',
            BorderColor: c.getAttribute('bordercolor') || '',
            Align: Math.max(0, Alignements.indexOf((c.getAttribute('align') || '').toLowerCase())),
            VAlign: Math.max(0, AlignementsVerticaux.indexOf((c.getAttribute('valign') || '').toLowerCase()))
        };
    }

    function ecrireCellule(c, a) {
        attribut(c, 'width', longueur(a.Width, a.WidthInPercent));
        attribut(c, 'height', longueur(a.Height, a.HeightInPercent));
        attribut(c, 'bgcolor', a.BgColor);
        attribut(c, 'bordercolor', a.BorderColor);
        attribut(c, 'align', Alignements[a.Align] || '');
        attribut(c, 'valign', AlignementsVerticaux[a.VAlign] || '');
    }

    // Where a block goes: after the paragraph or heading holding the caret, which cannot hold it.
    function insererBloc(element) {
        var r = plage();
        if (!r) {
            corps().appendChild(element);
            return;
        }
        var conteneur = ancetre(r.startContainer, ['P', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'SPAN', 'FONT', 'A', 'B', 'I', 'U', 'STRONG', 'EM']);
        var bloc = conteneur;
        while (conteneur) {
            bloc = conteneur;
            conteneur = ancetre(conteneur.parentNode, ['P', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'SPAN', 'FONT', 'A', 'B', 'I', 'U', 'STRONG', 'EM']);
        }
        if (bloc && bloc !== corps()) {
            bloc.parentNode.insertBefore(element, bloc.nextSibling);
        } else {
            r.deleteContents();
            r.insertNode(element);
        }
        var s = window.getSelection();
        var cible = element.querySelector('td, th') || element;
        var nouvelle = document.createRange();
        nouvelle.selectNodeContents(cible);
        nouvelle.collapse(true);
        s.removeAllRanges();
        s.addRange(nouvelle);
    }

    function indexCellule(cellule) {
        var i = 0;
        for (var c = cellule.previousElementSibling; c; c = c.previousElementSibling)
            i += c.colSpan || 1;
        return i;
    }

    function celluleA(ligne, index) {
        var i = 0;
        for (var j = 0; j < ligne.cells.length; ++j) {
            if (index < i + (ligne.cells[j].colSpan || 1))
                return ligne.cells[j];
            i += ligne.cells[j].colSpan || 1;
        }
        return null;
    }

    function ajouterLigne(table, apres) {
        var modele = apres || table.rows[table.rows.length - 1];
        var ligne = document.createElement('tr');
        for (var i = 0; i < modele.attributes.length; ++i)
            ligne.setAttribute(modele.attributes[i].name, modele.attributes[i].value);
        var n = modele ? nombreColonnes(table) : 1;
        for (var k = 0; k < n; ++k)
            ligne.appendChild(nouvelleCellule(celluleA(modele, k) || modele.cells[modele.cells.length - 1]));
        modele.parentNode.insertBefore(ligne, modele.nextSibling);
    }

    function ajouterColonne(table, index) {
        for (var i = 0; i < table.rows.length; ++i) {
            var ligne = table.rows[i];
            var voisine = index < 0 ? null : celluleA(ligne, index);
            var modele = voisine || ligne.cells[ligne.cells.length - 1];
            var cellule = nouvelleCellule(modele);
            if (voisine)
                ligne.insertBefore(cellule, voisine.nextSibling);
            else
                ligne.appendChild(cellule);
        }
    }

    // One column less for the cell: a span of one is written as none.
    function retrecir(cellule) {
        if (cellule.colSpan > 2)
            cellule.colSpan = cellule.colSpan - 1;
        else
            cellule.removeAttribute('colspan');
    }

    function supprimerColonne(table, index) {
        for (var i = 0; i < table.rows.length; ++i) {
            var c = celluleA(table.rows[i], index);
            if (!c)
                continue;
            if ((c.colSpan || 1) > 1)
                retrecir(c);
            else
                c.parentNode.removeChild(c);
        }
        if (nombreColonnes(table) === 0)
            table.parentNode.removeChild(table);
    }

    var editeur = {
        pret: function () {
            return !!corps();
        },
        modifie: function () {
            return etat.modifie;
        },
        definirModifie: function (m) {
            etat.modifie = !!m;
            planifier();
            return etat.modifie;
        },
        // The source of that version was saved: the mark stays when the body changed since.
        enregistre: function (version) {
            etat.modifie = etat.version !== version;
            planifier();
            return etat.modifie;
        },
        etat: function (avecSource) {
            return rapport(!!avecSource);
        },
        // Every node of the document as it stands, the doctype and top-level comments included.
        source: function () {
            var parties = [];
            var noeuds = document.childNodes;
            for (var i = 0; i < noeuds.length; ++i) {
                var n = noeuds[i];
                if (n.nodeType === 10) {
                    var d = '<!DOCTYPE ' + n.name;
                    if (n.publicId)
                        d += ' PUBLIC "' + n.publicId + '"';
                    if (n.systemId)
                        d += (n.publicId ? '' : ' SYSTEM') + ' "' + n.systemId + '"';
                    parties.push(d + '>');
                } else if (n.nodeType === 8) {
                    parties.push('<!--' + n.data + '-->');
                } else if (n.nodeType === 1) {
                    parties.push(n.outerHTML);
                }
            }
            return parties.join('\n');
        },
        commande: function (nom, valeur) {
            return operation(function () {
                return document.execCommand(nom, false, valeur === undefined ? null : valeur);
            });
        },
        valeur: function (nom) {
            restaurerSelection();
            return document.queryCommandValue(nom) || '';
        },
        lien: function (adresse) {
            return operation(function () {
                var r = plage();
                if (r && !r.collapsed)
                    return document.execCommand('createLink', false, adresse);
                var a = document.createElement('a');
                a.setAttribute('href', adresse);
                a.textContent = adresse;
                if (r)
                    r.insertNode(a);
                else
                    corps().appendChild(a);
                // The caret after the new link, as after typed text: what is typed next follows
                // the link rather than replacing it.
                var apres = document.createRange();
                apres.setStartAfter(a);
                apres.collapse(true);
                var s = window.getSelection();
                s.removeAllRanges();
                s.addRange(apres);
                etat.plage = apres.cloneRange();
                return true;
            });
        },
        insererTexte: function (texte) {
            return operation(function () {
                return document.execCommand('insertText', false, texte);
            });
        },
        annuler: function () {
            if (etat.pile.length === 0)
                return false;
            etat.refaire.push(instantane());
            corps().innerHTML = etat.pile.pop();
            changer();
            return true;
        },
        refaire: function () {
            if (etat.refaire.length === 0)
                return false;
            etat.pile.push(instantane());
            corps().innerHTML = etat.refaire.pop();
            changer();
            return true;
        },
        selection: function () {
            return {
                tableau: !!tableauCourant(),
                cellule: !!celluleCourante(),
                plage: cellulesSelectionnees().length > 1,
                texte: !!(plage() && !plage().collapsed)
            };
        },
        // Selects the content of the n-th element of that selector, or puts the caret at its end.
        placer: function (selecteur, n, fin) {
            var element = document.querySelectorAll(selecteur)[n || 0];
            if (!element)
                return false;
            var r = document.createRange();
            r.selectNodeContents(element);
            if (fin)
                r.collapse(false);
            var s = window.getSelection();
            s.removeAllRanges();
            s.addRange(r);
            etat.plage = r.cloneRange();
            return true;
        },
        insererTableau: function (lignes, colonnes, attributs, cellule) {
            return operation(function () {
                var table = document.createElement('table');
                ecrireTableau(table, attributs);
                var tbody = document.createElement('tbody');
                table.appendChild(tbody);
                for (var i = 0; i < lignes; ++i) {
                    var tr = document.createElement('tr');
                    for (var j = 0; j < colonnes; ++j) {
                        var td = nouvelleCellule(null);
                        ecrireCellule(td, cellule);
                        tr.appendChild(td);
                    }
                    tbody.appendChild(tr);
                }
                insererBloc(table);
                return true;
            });
        },
        infosTableau: function () {
            var table = tableauCourant();
            if (!table)
                return null;
            var legende = table.caption ? table.caption.textContent : '';
            return {lignes: table.rows.length, colonnes: nombreColonnes(table), titre: legende, attributs: lireTableau(table)};
        },
        definirTableau: function (attributs) {
            return operation(function () {
                var table = tableauCourant();
                if (table)
                    ecrireTableau(table, attributs);
                return !!table;
            });
        },
        modifierTableau: function (lignes, colonnes) {
            return operation(function () {
                var table = tableauCourant();
                if (!table || table.rows.length === 0)
                    return false;
                while (table.rows.length < lignes)
                    ajouterLigne(table, null);
                while (table.rows.length > lignes && table.rows.length > 1)
                    table.deleteRow(table.rows.length - 1);
                while (nombreColonnes(table) < colonnes)
                    ajouterColonne(table, -1);
                while (nombreColonnes(table) > colonnes && nombreColonnes(table) > 1)
                    supprimerColonne(table, nombreColonnes(table) - 1);
                return true;
            });
        },
        cellule: function () {
            var c = celluleCourante();
            return c ? lireCellule(c) : null;
        },
        definirCellule: function (attributs) {
            return operation(function () {
                var c = celluleCourante();
                if (c)
                    ecrireCellule(c, attributs);
                return !!c;
            });
        },
        tableCommande: function (nom) {
            return operation(function () {
                var cellule = celluleCourante();
                var table = tableauCourant();
                if (!table)
                    return false;
                var ligne = cellule ? cellule.parentNode : table.rows[table.rows.length - 1];
                var index = cellule ? indexCellule(cellule) : nombreColonnes(table) - 1;
                switch (nom) {
                case 'insererLigne':
                    ajouterLigne(table, ligne);
                    return true;
                case 'insererColonne':
                    ajouterColonne(table, index);
                    return true;
                case 'supprimerLigne':
                    ligne.parentNode.removeChild(ligne);
                    if (table.rows.length === 0)
                        table.parentNode.removeChild(table);
                    return true;
                case 'supprimerColonne':
                    supprimerColonne(table, index);
                    return true;
                case 'scinder':
                    if (!cellule)
                        return false;
                    if ((cellule.colSpan || 1) > 1) {
                        retrecir(cellule);
                    } else {
                        // The other rows' cells of this column widen to keep the grid.
                        for (var i = 0; i < table.rows.length; ++i) {
                            var autre = celluleA(table.rows[i], index);
                            if (table.rows[i] !== ligne && autre)
                                autre.colSpan = (autre.colSpan || 1) + 1;
                        }
                    }
                    ligne.insertBefore(nouvelleCellule(cellule), cellule.nextSibling);
                    return true;
                case 'fusionner':
                    if (!cellule)
                        return false;
                    var cellules = cellulesSelectionnees().filter(function (c) {
                        return c.parentNode === ligne;
                    });
                    if (cellules.length < 2) {
                        var suivante = cellule.nextElementSibling;
                        if (!suivante)
                            return false;
                        cellules = [cellule, suivante];
                    }
                    var premiere = cellules[0];
                    for (var k = 1; k < cellules.length; ++k) {
                        premiere.colSpan = (premiere.colSpan || 1) + (cellules[k].colSpan || 1);
                        if (cellules[k].textContent.trim() !== '')
                            premiere.innerHTML += ' ' + cellules[k].innerHTML;
                        cellules[k].parentNode.removeChild(cellules[k]);
                    }
                    return true;
                }
                return false;
            });
        }
    };
    window.editeur = editeur;

    document.designMode = 'on';
    document.execCommand('styleWithCSS', false, false);
    // Cells of tables without border are outlined while editing; the sheet is not in the document.
    try {
        var feuille = new CSSStyleSheet();
        feuille.replaceSync('table[border="0"] td, table:not([border]) td { outline: 1px dotted #c0c0c0; }');
        document.adoptedStyleSheets = document.adoptedStyleSheets.concat([feuille]);
    } catch (e) {
    }

    document.addEventListener('beforeinput', function (e) {
        if (e.inputType === 'historyUndo' || e.inputType === 'historyRedo') {
            e.preventDefault();
            if (e.inputType === 'historyUndo')
                editeur.annuler();
            else
                editeur.refaire();
            return;
        }
        if (etat.dansCommande)
            return;
        // Typing of one kind within a second makes one step of the history.
        var maintenant = Date.now();
        if (maintenant - etat.derniereSaisie > 1000 || etat.typeSaisie !== e.inputType)
            memoriser(instantane());
        etat.derniereSaisie = maintenant;
        etat.typeSaisie = e.inputType;
    }, true);
    document.addEventListener('input', function () {
        if (!etat.dansCommande)
            changer();
    }, true);
    document.addEventListener('selectionchange', function () {
        var s = window.getSelection();
        if (s.rangeCount > 0)
            etat.plage = s.getRangeAt(0).cloneRange();
        planifier();
    });
    // Before the browser asks for its menu: the program opens it from this state.
    document.addEventListener('contextmenu', function () {
        publier();
    }, true);

    // Where the pointer rests and what a right press there would select: the program opens its
    // menu at the press from this, without waiting for the browser's first handling of it.
    var pointeur = null;
    function dansSelection(x, y) {
        var r = plage();
        if (!r || r.collapsed)
            return false;
        var zones = r.getClientRects();
        for (var i = 0; i < zones.length; ++i) {
            var z = zones[i];
            if (x >= z.left && x < z.right && y >= z.top && y < z.bottom)
                return true;
        }
        return false;
    }
    function signalerSurvol() {
        if (!etat.pont || !pointeur)
            return;
        var sous = document.elementFromPoint(pointeur.x, pointeur.y);
        var cellule = ancetre(sous, ['TD', 'TH']);
        etat.pont.Survol(location.hash, pointeur.x, pointeur.y, dansSelection(pointeur.x, pointeur.y),
                         !!cellule && corps().contains(cellule));
    }
    document.addEventListener('mousedown', function () {
        etat.pressions += 1;
    }, true);
    document.addEventListener('mousemove', function (e) {
        pointeur = {x: e.clientX, y: e.clientY};
        signalerSurvol();
    }, true);
    // The same point may now stand over other content or outside the selection.
    document.addEventListener('selectionchange', signalerSurvol);
    document.addEventListener('scroll', signalerSurvol, true);
    document.addEventListener('input', signalerSurvol, true);
    if (typeof QWebChannel !== 'undefined' && typeof qt !== 'undefined') {
        new QWebChannel(qt.webChannelTransport, function (canal) {
            etat.pont = canal.objects.hote;
            publier();
        });
    }
})();
