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
--   * tax numbers (adoszam, a column the billing and logistics systems keep
--     beside the names; named for this database as kavro.adoszam_3 / _4, so
--     that the band refresh fills the "no counterpart" band): 8 digits of the
--     taxpayer with a valid check digit, VAT code and county, written
--     12345676-2-41, 12345676241 or 12345676 2 41; the same taxpayer on both
--     sides of a firm (billing 3 and 4, "Alfa Kft." twice, are one firm;
--     logistics 17 is a branch of billing 17's firm, logistics 40 the same
--     firm registered in another county); missing: billing 29 and 40,
--     logistics 14 and 31; billing 36 one digit mistyped, logistics 23 two
--     digits swapped (both fail the check digit)
--   * items: "Csavar M6" / "csavar M6" and "Úszókapcsoló" / "úszókapcsoló",
--     "Tömítőgyűrű 10_20" / "Tömítőgyűrű 10-20", "Ragasztó 100% ..." /
--     "Ragasztó 1000 ml"; billing items 7 and 19 have a tetel_kodok row with
--     kod_4 NULL
--   * logistics items 31 "Festék fekete 1 l" and 32 "Kábelkötegelő fekete
--     200 mm" have no counterpart: the billing side writes "fekete"
--     (Szigetelőszalag fekete), but has that paint in white only and that
--     cable tie without a colour

\set ON_ERROR_STOP on
\ir ../guard.sql
SET client_encoding = 'UTF8';
SET client_min_messages = warning;

BEGIN;

-- schema.sql's partner tables hold the names only; the two systems also keep
-- tax numbers.
ALTER TABLE partner_3 ADD COLUMN IF NOT EXISTS adoszam varchar(20);
ALTER TABLE partner_4 ADD COLUMN IF NOT EXISTS adoszam varchar(20);
DO $$
BEGIN
    EXECUTE format('ALTER DATABASE %I SET kavro.adoszam_3 = %L', current_database(), 'adoszam');
    EXECUTE format('ALTER DATABASE %I SET kavro.adoszam_4 = %L', current_database(), 'adoszam');
END
$$;

TRUNCATE partner_3, partner_4, partner_kodok, tetel_3, tetel_4, tetel_kodok;

INSERT INTO partner_3 (kod, nev, adoszam) VALUES
    ( 0, '- nincs partner -', NULL),
    ( 1, 'Árvíztűrő Tükörfúrógép Kft.', '33478829-3-18'),
    ( 2, 'Őszibarack Ügynökség Bt.', '68774147-2-18'),
    ( 3, 'Alfa Kft.', '80964580-2-09'),
    ( 4, 'ALFA KFT.', '80964580-2-09'),
    ( 5, 'O''Brien Kereskedelmi Kft.', '64315151-2-18'),
    ( 6, '100% Bio Kft.', '55058481-2-07'),
    ( 7, '1000 Apró Kft.', '20581127-2-12'),
    ( 8, 'Kis_Bolt Bt.', '10645334-2-14'),
    ( 9, 'Kis Bolt Bt.', '89759871-2-11'),
    (10, 'Écsi Építőipari Zrt.', '81076653209'),
    (11, 'Íróasztal Bútorgyártó Kft.', '29474688-2-17'),
    (12, 'Óbudai Ólomöntő Bt.', '86065524-2-07'),
    (13, 'Öntöde és Öntvény Zrt.', '69492561-2-12'),
    (14, 'Úttörő Szállítmányozási Kft.', '69800377-2-10'),
    (15, 'Ügyes Kezek Szerviz Bt.', '29133398 2 42'),
    (16, 'Űrhajó Játékbolt Kft.', '19685021-2-04'),
    (17, 'Szőlőskert Pincészet Zrt.', '37009388-2-05'),
    (18, 'Fűtéstechnika Győr Kft.', '84000749-2-12'),
    (19, 'Pécsi Sörfőzde Zrt.', '92515671-2-10'),
    (20, 'Debreceni Kolbászüzem Kft.', '41832411-2-18'),
    (21, 'Kecskeméti Barackpálinka Bt.', '32787753 2 09'),
    (22, 'Tiszai Vízügyi Kft.', '10012521-2-10'),
    (23, 'Balatoni Hajózási Zrt.', '44907790-2-11'),
    (24, 'Szegedi Paprikamalom Kft.', '53042600-2-05'),
    (25, 'Mátrai Erdőgazdaság Zrt.', '46536031-2-06'),
    (26, 'Hódmezővásárhelyi Kerámia Bt.', '92691975208'),
    (27, 'Zöldövezet Kertészet Kft.', '74464634-2-43'),
    (28, 'Kőműves és Társa Bt.', '77761576-2-08'),
    (29, 'Gyöngyösi Gyümölcsfeldolgozó Kft.', NULL),
    (30, 'Nyíregyházi Nyomda Zrt.', '41286298-2-14'),
    (31, 'Sárközi Szőnyegszövő Bt.', '29876097216'),
    (32, 'Székesfehérvári Üveggyár Kft.', '83842881 2 22'),
    (33, 'Miskolci Acélmű Zrt.', '83640421 1 02'),
    (34, 'Bükki Turizmus Kft.', '54347032-2-15'),
    (35, 'Dunántúli Útépítő Zrt.', '95513063-2-19'),
    (36, 'Veszprémi Vegyészeti Kft.', '59957509-2-05'),
    (37, 'Tökéletes Tészta Bt.', '38304064-2-12'),
    (38, 'Ürömi Üdítőgyár Kft.', '26854531319'),
    (39, 'Érdi Élelmiszer Nagyker Kft.', '97147419-2-22'),
    (40, 'Ócsai Órásmester Bt.', NULL),
    (41, 'Ősi Ízek Vendéglő Kft.', '64445904-2-20'),
    (42, 'Újpesti Újrahasznosító Zrt.', '26895222 3 15'),
    (43, 'Csillag Csavargyár Kft.', '42492685-3-17'),
    (44, 'Béta Bt.', '20993250-2-10'),
    (45, 'Délibáb Utazási Iroda Kft.', '12286810-2-22'),
    (46, 'Körte és Alma Bt.', '40998666-2-19'),
    (47, 'ŐRSÉGI TÖKMAGOLAJ ÜZEM BT.', '60713227-2-11'),
    (48, 'Egri Bikavér Pincészet Zrt.', '65382398-2-05');

INSERT INTO partner_4 (kod, nev, adoszam) VALUES
    ( 0, '- nincs partner -', NULL),
    ( 1, 'ÁRVÍZTŰRŐ TÜKÖRFÚRÓGÉP KFT.', '33478829318'),
    ( 2, 'Őszibarack Ügynökség Bt.', '68774147-2-18'),
    ( 3, 'Alfa Kft.', '80964580-2-09'),
    ( 4, 'O''Brien Kereskedelmi Kft.', '64315151-2-18'),
    ( 5, '100% Bio Kft.', '55058481-2-07'),
    ( 6, '1000 APRÓ KFT', '20581127212'),
    ( 7, 'Kis_Bolt Bt.', '10645334214'),
    ( 8, 'Kis Bolt Bt.', '89759871 2 11'),
    ( 9, 'Építőipari Gépkölcsönző Kft.', '18752795-2-43'),
    (10, 'IROASZTAL BUTORGYARTO KFT', '29474688-2-17'),
    (11, 'Óbudai Ólomöntő Betéti Társaság', '86065524 2 07'),
    (12, 'Öntöde és Öntvény Zrt.', '69492561212'),
    (13, 'Úttörő Szállítm. Kft.', '69800377-2-10'),
    (14, 'Ügyes Kezek Szervíz Bt', NULL),
    (15, 'Űrhajó Játékbolt Kft.', '19685021204'),
    (16, 'Szőlőskert Pincészet Zrt.', '37009388-2-05'),
    (17, 'Szőlőskert Logisztika Kft.', '37009388204'),
    (18, 'Fûtéstechnika Gyõr Kft.', '84000749212'),
    (19, 'Pécsi Sörfőzde Zrt.', '92515671-2-10'),
    (20, 'Debreceni Kolbászüzem Kft.', '41832411-2-18'),
    (21, 'Tiszai Vizügyi Korlátolt Felelősségű Társaság', '10012521210'),
    (22, 'Balatoni Hajózási Zrt.', '44907790211'),
    (23, 'SZEGEDI PAPRIKAMALOM KFT.', '53402600205'),
    (24, 'Mátrai Erdőgazdaság Zártkörűen Működő Részvénytársaság', '46536031-2-06'),
    (25, 'Zöldövezet Kertészeti Kft.', '74464634 2 43'),
    (26, 'Kőműves & Tsa. Bt.', '77761576-2-08'),
    (27, 'Gyöngyösi Gyümölcsfeld. Kft.', '11226576306'),
    (28, 'Nyíregyházi Nyomda Zrt.', '41286298-2-14'),
    (29, 'Székesfehérvári Üveggyár Kft', '83842881222'),
    (30, 'MISKOLCI ACÉLMŰ ZRT', '83640421102'),
    (31, 'Dunantuli Utepito Zrt.', NULL),
    (32, 'Veszprémi Vegyészeti Szolgáltató Kft.', '59954509205'),
    (33, 'Tökéletes Tészta Bt.', '38304064212'),
    (34, 'Ürömi Üdítőgyár Kft.', '26854531-3-19'),
    (35, 'Érdi Élelmiszer Nagykereskedés Kft.', '97147419222'),
    (36, 'Ősi Ízek Vendéglő Kft.', '64445904 2 20'),
    (37, 'Újpesti Újrahasznosító Zrt.', '26895222 3 15'),
    (38, 'Csilag Csavargyár Kft.', '42492685-3-17'),
    (39, 'Gamma Fuvarozó Zrt.', '67524217204'),
    (40, 'Délibáb Utazási Iroda Kft. Szeged', '12286810-2-06'),
    (41, 'Körte és Alma Bt.', '40998666-2-19'),
    (42, 'Hűtőkamion Szállító Bt.', '68320133-2-14'),
    (43, 'Ékszíj és Csapágy Kft.', '87195466218'),
    (44, 'Óriás Raktárbázis Zrt.', '11352435205'),
    (45, 'Üvegtigris Büfé Bt.', '25628081243'),
    (46, 'ALFA KFT.', '80964580-2-03'),
    (47, 'Egri Bikavér Pincészet Zrt.', '65382398205'),
    (48, 'Quetzal Yacht Charter', '20686545113');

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
    (30, 'úszókapcsoló'),
    (31, 'Festék fekete 1 l'),
    (32, 'Kábelkötegelő fekete 200 mm');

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
