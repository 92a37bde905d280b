# Who the product is: its name (texts, file names, the host's list) and its slug (addresses, preset
# files, analytics). The one place they are written: the build hands them to the product, which
# tells the framework at run time; the "layering" test reads them here to keep them out of the
# framework's sources.
set(TOVREN_PRODUCT_NAME "Tovren")
set(TOVREN_PRODUCT_SLUG "tovren")
