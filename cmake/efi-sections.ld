/* The firmware image's partial link: the per-function and per-object sections
   that survive the collection go back into one section of each kind, as the
   PE link expects them (it would give each its own page otherwise). */
SECTIONS
{
  .text : { *(.text .text.*) }
  .rdata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.* .data.rel.ro .data.rel.ro.*) }
  .bss : { *(.bss .bss.*) }
}
