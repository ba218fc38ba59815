# Read by cpack before it packages: the archives' file times come from the same moment as every date
# configured into the packages, so that two builds of one commit give the same bytes.
set(ENV{SOURCE_DATE_EPOCH} "${CPACK_SOURCE_DATE_EPOCH}")
