-- id: product-service-stopped
-- severity: critical
-- title: The product's service is stopped or disabled
-- advice: The product cannot protect, tune or update without its service. Ask the user to
--   start it (services.msc, start type Automatic); if it stops again, look at its exit code
--   here and at the product logs of the report, then reinstall the product over itself.
-- needs: services
-- applies: product ZTN, product ZTNAvSvc
-- threshold: stopped = 1
-- threshold: disabled = 4
SELECT at_file AS file, at_line AS line, name, state_name, start_name, exit_code, path
FROM services
WHERE kind = 'service'
  AND (name LIKE '%Zentrix%' OR path LIKE '%ZentrixTuneService%' OR path LIKE '%ZTNAvSvc%')
  AND (state = :stopped OR start_type = :disabled)
