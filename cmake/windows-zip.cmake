# The Windows zip (cpack -G ZIP): filled in below.
