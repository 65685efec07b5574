-- id: atoms-near-limit
-- severity: warning
-- title: The global atom table is close to full
-- advice: Windows has 16,384 global atoms; when they run out, windows and menus no longer open
--   and programs fail with odd errors. The largest group names the program that leaks them:
--   update or remove it, then restart Windows.
-- needs: resources
-- threshold: max_atoms = 14000
SELECT at_file AS file, at_line AS line, atoms, registered_names, largest_group,
       largest_group_count
FROM resources
WHERE atoms > :max_atoms OR registered_names > :max_atoms
