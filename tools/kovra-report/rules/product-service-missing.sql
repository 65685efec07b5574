-- id: product-service-missing
-- severity: critical
-- title: The product is installed but its service is not registered
-- advice: The installer registered the product, yet no service of it is known to Windows: the
--   installation is incomplete or a cleaner removed the service. Reinstall the product over
--   itself as an administrator; the service comes back with it.
-- needs: products, services
-- applies: product ZTN
SELECT p.at_file AS file, p.at_line AS line, p.name AS product, p.display_version
FROM products p
WHERE p.name = 'ZTN' AND p.file_version <> 'Unknown'
  AND NOT EXISTS (SELECT 1 FROM services s
                  WHERE s.name LIKE '%Zentrix%' OR s.path LIKE '%ZentrixTuneService%')
