-- id: updater-files-missing
-- severity: warning
-- title: The updater's own files are missing from its install folder
-- advice: The updater is installed but its database or update settings are not in its folder:
--   it cannot know what it installed or where to fetch updates. Reinstall the updater; if the
--   files vanish again, look for a security product that removes them.
-- needs: digests
WITH expected(suffix) AS (VALUES ('\Database\nbFetch.dbd'), ('\Update\Update.ini'))
SELECT 'NFMD5.txt' AS file, NULL AS line, 'missing' AS state, e.suffix AS expected_file
FROM expected e
WHERE EXISTS (SELECT 1 FROM digests)
  AND NOT EXISTS (SELECT 1 FROM digests d WHERE lower(d.path) LIKE '%' || lower(e.suffix))
