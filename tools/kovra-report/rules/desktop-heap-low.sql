-- id: desktop-heap-low
-- severity: warning
-- title: The desktop heap is set below the Windows default
-- advice: The interactive desktop heap (the second SharedSection number) bounds how many windows
--   and menus all programs together may have; below the default, programs fail to open
--   windows long before memory runs out. Defaults: 3072 KB on 32-bit Windows, 20480 KB on
--   64-bit Windows. Set it back in the registry (SubSystems, Windows) and restart.
-- needs: resources, system
-- threshold: default_kb_32bit = 3072
-- threshold: default_kb_64bit = 20480
WITH heap AS (
  SELECT at_file, at_line, desktop_heap,
         substr(desktop_heap, instr(desktop_heap, 'SharedSection=') + 14) AS section
  FROM resources WHERE instr(desktop_heap, 'SharedSection=') > 0),
interactive AS (
  SELECT at_file, at_line, desktop_heap,
         CAST(substr(section, instr(section, ',') + 1) AS INTEGER) AS kb
  FROM heap WHERE instr(section, ',') > 0)
SELECT i.at_file AS file, i.at_line AS line, i.kb AS interactive_kb, s.os_type, i.desktop_heap
FROM interactive i, system s
WHERE i.kb < CASE WHEN s.os_type = '64bit' THEN :default_kb_64bit ELSE :default_kb_32bit END
