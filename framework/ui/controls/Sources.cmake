# Every source file of this folder, listed by hand.
target_sources(tovren_framework PRIVATE
)
