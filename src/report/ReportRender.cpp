// Drawing of the report for preview, printing and PDF.
