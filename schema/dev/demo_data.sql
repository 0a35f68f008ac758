-- Demo data: a small, fixed data set for trying the program out by hand.
-- Loads into the tables of schema.sql; replaces whatever they held.
--
-- Side 3 = billing ("számlázó"), side 4 = logistics ("logisztika").  The two
-- systems number their partners and items independently, so the same code
-- means different things on the two sides.
--
-- Cases worth knowing about (codes are billing/logistics):
--   * kod 0 placeholder partner on both sides (never listed)
--   * half rows: 10/NULL, 11/0, NULL/13, 0/14, 0/43 (with empty nev_3),
--     24/NULL twice (identical duplicate)
--   * complete pairs, names copied; 2/2 is stored twice (identical duplicate);
--     1/1 pairs "Árvíztűrő ..." with its all-capitals spelling
--   * billing 17 appears only in complete pairs (with logistics 16 and 17)
--   * logistics 39 has a half row NULL/39 and is also paired with billing 44
--   * billing 20 has a half row 20/NULL and is also paired with logistics 20
--   * rows without any partner: 0/0, NULL/0, 0/NULL, NULL/NULL
--   * names differing only in case: "Alfa Kft." / "ALFA KFT." (both sides)
--   * LIKE metacharacters and quotes: "O'Brien ...", "100% Bio Kft." next to
--     "1000 Apró Kft.", "Kis_Bolt Bt." next to "Kis Bolt Bt."
--   * unpaired logistics names spelt as a second system spells them: all
--     capitals without accents ("IROASZTAL BUTORGYARTO KFT"), a legal form
--     written out ("... Zártkörűen Működő Részvénytársaság", "... Betéti
--     Társaság"), abbreviations ("Szállítm.", "Gyümölcsfeld.", "& Tsa."),
--     a word more or less, slips ("Szervíz", "Csilag"), and "õ"/"û" for ő/ű as an old
--     Latin-1 system wrote them ("Fûtéstechnika Gyõr Kft.")
--   * logistics partners with no counterpart on the billing side: 9, 42, 44,
--     45, and 48 "Quetzal Yacht Charter", whose name resembles none at all
--   * items: "Csavar M6" / "csavar M6" and "Úszókapcsoló" / "úszókapcsoló",
--     "Tömítőgyűrű 10_20" / "Tömítőgyűrű 10-20", "Ragasztó 100% ..." /
--     "Ragasztó 1000 ml"; billing items 7 and 19 have a tetel_kodok row with
--     kod_4 NULL

\set ON_ERROR_STOP on
\ir ../guard.sql
SET client_encoding = 'UTF8';
SET client_min_messages = warning;

BEGIN;

TRUNCATE partner_3, partner_4, partner_kodok, tetel_3, tetel_4, tetel_kodok;

INSERT INTO partner_3 (kod, nev) VALUES
    ( 0, '- nincs partner -'),
    ( 1, 'Árvíztűrő Tükörfúrógép Kft.'),
    ( 2, 'Őszibarack Ügynökség Bt.'),
    ( 3, 'Alfa Kft.'),
    ( 4, 'ALFA KFT.'),
    ( 5, 'O''Brien Kereskedelmi Kft.'),
    ( 6, '100% Bio Kft.'),
    ( 7, '1000 Apró Kft.'),
    ( 8, 'Kis_Bolt Bt.'),
    ( 9, 'Kis Bolt Bt.'),
    (10, 'Écsi Építőipari Zrt.'),
    (11, 'Íróasztal Bútorgyártó Kft.'),
    (12, 'Óbudai Ólomöntő Bt.'),
    (13, 'Öntöde és Öntvény Zrt.'),
    (14, 'Úttörő Szállítmányozási Kft.'),
    (15, 'Ügyes Kezek Szerviz Bt.'),
    (16, 'Űrhajó Játékbolt Kft.'),
    (17, 'Szőlőskert Pincészet Zrt.'),
    (18, 'Fűtéstechnika Győr Kft.'),
    (19, 'Pécsi Sörfőzde Zrt.'),
    (20, 'Debreceni Kolbászüzem Kft.'),
    (21, 'Kecskeméti Barackpálinka Bt.'),
    (22, 'Tiszai Vízügyi Kft.'),
    (23, 'Balatoni Hajózási Zrt.'),
    (24, 'Szegedi Paprikamalom Kft.'),
    (25, 'Mátrai Erdőgazdaság Zrt.'),
    (26, 'Hódmezővásárhelyi Kerámia Bt.'),
    (27, 'Zöldövezet Kertészet Kft.'),
    (28, 'Kőműves és Társa Bt.'),
    (29, 'Gyöngyösi Gyümölcsfeldolgozó Kft.'),
    (30, 'Nyíregyházi Nyomda Zrt.'),
    (31, 'Sárközi Szőnyegszövő Bt.'),
    (32, 'Székesfehérvári Üveggyár Kft.'),
    (33, 'Miskolci Acélmű Zrt.'),
    (34, 'Bükki Turizmus Kft.'),
    (35, 'Dunántúli Útépítő Zrt.'),
    (36, 'Veszprémi Vegyészeti Kft.'),
    (37, 'Tökéletes Tészta Bt.'),
    (38, 'Ürömi Üdítőgyár Kft.'),
    (39, 'Érdi Élelmiszer Nagyker Kft.'),
    (40, 'Ócsai Órásmester Bt.'),
    (41, 'Ősi Ízek Vendéglő Kft.'),
    (42, 'Újpesti Újrahasznosító Zrt.'),
    (43, 'Csillag Csavargyár Kft.'),
    (44, 'Béta Bt.'),
    (45, 'Délibáb Utazási Iroda Kft.'),
    (46, 'Körte és Alma Bt.'),
    (47, 'ŐRSÉGI TÖKMAGOLAJ ÜZEM BT.'),
    (48, 'Egri Bikavér Pincészet Zrt.');

INSERT INTO partner_4 (kod, nev) VALUES
    ( 0, '- nincs partner -'),
    ( 1, 'ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP KFT.'),
    ( 2, 'Őszibarack Ügynökség Bt.'),
    ( 3, 'Alfa Kft.'),
    ( 4, 'O''Brien Kereskedelmi Kft.'),
    ( 5, '100% Bio Kft.'),
    ( 6, '1000 APRÓ KFT'),
    ( 7, 'Kis_Bolt Bt.'),
    ( 8, 'Kis Bolt Bt.'),
    ( 9, 'Építőipari Gépkölcsönző Kft.'),
    (10, 'IROASZTAL BUTORGYARTO KFT'),
    (11, 'Óbudai Ólomöntő Betéti Társaság'),
    (12, 'Öntöde és Öntvény Zrt.'),
    (13, 'Úttörő Szállítm. Kft.'),
    (14, 'Ügyes Kezek Szervíz Bt'),
    (15, 'Űrhajó Játékbolt Kft.'),
    (16, 'Szőlőskert Pincészet Zrt.'),
    (17, 'Szőlőskert Logisztika Kft.'),
    (18, 'Fûtéstechnika Gyõr Kft.'),
    (19, 'Pécsi Sörfőzde Zrt.'),
    (20, 'Debreceni Kolbászüzem Kft.'),
    (21, 'Tiszai Vizügyi Korlátolt Felelősségű Társaság'),
    (22, 'Balatoni Hajózási Zrt.'),
    (23, 'SZEGEDI PAPRIKAMALOM KFT.'),
    (24, 'Mátrai Erdőgazdaság Zártkörűen Működő Részvénytársaság'),
    (25, 'Zöldövezet Kertészeti Kft.'),
    (26, 'Kőműves & Tsa. Bt.'),
    (27, 'Gyöngyösi Gyümölcsfeld. Kft.'),
    (28, 'Nyíregyházi Nyomda Zrt.'),
    (29, 'Székesfehérvári Üveggyár Kft'),
    (30, 'MISKOLCI ACÉLMŰ ZRT'),
    (31, 'Dunantuli Utepito Zrt.'),
    (32, 'Veszprémi Vegyészeti Szolgáltató Kft.'),
    (33, 'Tökéletes Tészta Bt.'),
    (34, 'Ürömi Üdítőgyár Kft.'),
    (35, 'Érdi Élelmiszer Nagykereskedés Kft.'),
    (36, 'Ősi Ízek Vendéglő Kft.'),
    (37, 'Újpesti Újrahasznosító Zrt.'),
    (38, 'Csilag Csavargyár Kft.'),
    (39, 'Gamma Fuvarozó Zrt.'),
    (40, 'Délibáb Utazási Iroda Kft. Szeged'),
    (41, 'Körte és Alma Bt.'),
    (42, 'Hűtőkamion Szállító Bt.'),
    (43, 'Ékszíj és Csapágy Kft.'),
    (44, 'Óriás Raktárbázis Zrt.'),
    (45, 'Üvegtigris Büfé Bt.'),
    (46, 'ALFA KFT.'),
    (47, 'Egri Bikavér Pincészet Zrt.'),
    (48, 'Quetzal Yacht Charter');

-- Pair rows by code; the names are copied from the partner tables the way the
-- program writes them (a NULL code gets a NULL name, code 0 the placeholder's).
INSERT INTO partner_kodok (partner_kod_3, nev_3, partner_kod_4, nev_4)
SELECT v.k3, p3.nev, v.k4, p4.nev
  FROM (VALUES
        -- complete pairs
        ( 1,  1,     1),
        ( 2,  2,     2),
        ( 3,  2,     2),   -- identical duplicate of the row above
        ( 4,  3,     3),
        ( 5,  5,     4),
        ( 6,  6,     5),
        ( 7,  8,     7),
        ( 8, 13,    12),
        ( 9, 16,    15),
        (10, 17,    16),   -- billing 17: only ever in complete pairs ...
        (11, 17,    17),   -- ... twice
        (12, 19,    19),
        (13, 20,    20),
        (14, 23,    22),
        (15, 30,    28),
        (16, 38,    34),
        (17, 41,    36),
        (18, 44,    39),   -- logistics 39 also has a half row below
        (19, 48,    47),
        -- half rows
        (20, 10,    NULL),
        (21, 11,    0),
        (22, NULL,  13),
        (23, 0,     14),
        (24, 20,    NULL), -- billing 20 is also paired with logistics 20
        (25, NULL,  39),
        (26, 24,    NULL),
        (27, 24,    NULL), -- identical duplicate half row
        -- rows that name no partner at all
        (28, 0,     0),
        (29, NULL,  0),
        (30, 0,     NULL),
        (31, NULL,  NULL)
       ) AS v(ord, k3, k4)
  LEFT JOIN partner_3 p3 ON p3.kod = v.k3
  LEFT JOIN partner_4 p4 ON p4.kod = v.k4
 ORDER BY v.ord;

-- A half row written by an older tool: code 0 with an empty name.
INSERT INTO partner_kodok (partner_kod_3, nev_3, partner_kod_4, nev_4)
SELECT 0, '', kod, nev FROM partner_4 WHERE kod = 43;

INSERT INTO tetel_3 (kod, lang_0000040e) VALUES
    ( 1, 'Csavar M6'),
    ( 2, 'csavar M6'),
    ( 3, 'Anyacsavar M6'),
    ( 4, 'Alátét 6 mm'),
    ( 5, 'Tömítőgyűrű 10_20'),
    ( 6, 'Ragasztó 100% szilikon'),
    ( 7, 'Fúrószár 8 mm'),
    ( 8, 'Csiszolópapír P120'),
    ( 9, 'Festék fehér 1 l'),
    (10, 'Kábelkötegelő 200 mm'),
    (11, 'Szigetelőszalag fekete'),
    (12, 'Hőlégfúvó 2000 W'),
    (13, 'Öntözőcső 25 m'),
    (14, 'Ütvefúró 750 W'),
    (15, 'Őrlőtárcsa 125 mm'),
    (16, 'Úszókapcsoló'),
    (17, 'Élvédő profil 2,5 m'),
    (18, 'Írószer készlet'),
    (19, 'Ólomakkumulátor 12 V'),
    (20, 'Űrmérték edény 1 l'),
    (21, 'Ásványgyapot 10 cm'),
    (22, 'Ékszíj A-42'),
    (23, 'Ívhegesztő elektróda 2,5 mm'),
    (24, 'Üvegszövet háló'),
    (25, 'Zsírzópumpa'),
    (26, 'Gumikesztyű L'),
    (27, 'Tűzoltó készülék 6 kg'),
    (28, 'Kerti törpe ''Öcsi'''),
    (29, 'ÓRIÁS CSŐKULCS'),
    (30, 'Úthenger bérleti díj');

INSERT INTO tetel_4 (kod, lang_0000040e) VALUES
    ( 1, 'Csavar M6'),
    ( 2, 'csavar M6'),
    ( 3, 'Csavar M8'),
    ( 4, 'Anyacsavar M6'),
    ( 5, 'Alátét 6 mm'),
    ( 6, 'Tömítőgyűrű 10_20'),
    ( 7, 'Tömítőgyűrű 10-20'),
    ( 8, 'Ragasztó 100% szilikon'),
    ( 9, 'Ragasztó 1000 ml'),
    (10, 'Fúrószár 8 mm'),
    (11, 'Festék fehér 1 l'),
    (12, 'Hőlégfúvó 2000 W'),
    (13, 'Öntözőcső 25 m'),
    (14, 'ÜTVEFÚRÓ 750 W'),
    (15, 'Őrlőtárcsa 125 mm'),
    (16, 'Élvédő profil 2,5 m'),
    (17, 'Ólomakkumulátor 12 V'),
    (18, 'Űrmérték edény 1 l'),
    (19, 'Ásványgyapot 10 cm'),
    (20, 'Ékszíj A-42'),
    (21, 'Üvegszövet háló'),
    (22, 'Gumikesztyű L'),
    (23, 'Gumikesztyű XL'),
    (24, 'Tűzoltó készülék 6 kg'),
    (25, 'Kerti törpe ''Öcsi'''),
    (26, 'Raklap EUR 1200x800'),
    (27, 'Fóliázás szolgáltatás'),
    (28, 'Szállítási díj'),
    (29, 'Íves tolóajtó sín'),
    (30, 'úszókapcsoló');

INSERT INTO tetel_kodok (kod_3, nev_3, kod_4, nev_4)
SELECT v.k3, t3.lang_0000040e, v.k4, t4.lang_0000040e
  FROM (VALUES
        ( 1,  1,    1),
        ( 2,  3,    4),
        ( 3,  4,    5),
        ( 4,  5,    6),
        ( 5,  6,    8),
        ( 6, 13,   13),
        ( 7, 14,   14),   -- "Ütvefúró" / "ÜTVEFÚRÓ"
        ( 8, 15,   15),
        ( 9, 16,   30),   -- "Úszókapcsoló" / "úszókapcsoló"
        (10, 28,   25),
        -- side-3 items without a pair
        (11,  7, NULL),
        (12, 19, NULL)
       ) AS v(ord, k3, k4)
  JOIN tetel_3 t3 ON t3.kod = v.k3
  LEFT JOIN tetel_4 t4 ON t4.kod = v.k4
 ORDER BY v.ord;

COMMIT;

ANALYZE partner_3, partner_4, partner_kodok, tetel_3, tetel_4, tetel_kodok;
