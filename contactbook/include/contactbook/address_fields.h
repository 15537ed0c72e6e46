// The fields of the ADDRESS table in file order: X(name, type letter, width, has a tag of its name).
// Decimals are 0 throughout. Files of this layout are recognised by these descriptors byte for byte.
#pragma once

// Expands X once per field, so a single list can yield declarations, descriptors or lookups that
// agree on order, type and width. Order and widths together fix where each value lies in a row:
// ADDR1 starts 20 bytes after PERSON_ID and ADDR2 84 bytes after it, so widening, inserting or
// moving a field shifts all that follow. The eight phone numbers repeat one block of seven fields,
// 82 bytes in total, which puts HNUM_2 82 bytes after HNUM_1. A field whose last argument is 1
// must also stand in CONTACTBOOK_ADDRESS_TAGS, and the two lists are kept in step by hand.
#define CONTACTBOOK_ADDRESS_FIELDS(X) \
  X(PERSON_ID, 'N', 20, 1) \
  X(ADDR1, 'C', 64, 0) \
  X(ADDR2, 'C', 64, 0) \
  X(CITY, 'C', 64, 0) \
  X(COMPANY, 'C', 128, 0) \
  X(TITLE, 'C', 64, 0) \
  X(FIRST_NAME, 'C', 64, 1) \
  X(LAST_NAME, 'C', 64, 1) \
  X(COUNTRY, 'C', 64, 0) \
  X(STATE, 'C', 64, 0) \
  X(ZIP, 'C', 16, 0) \
  X(DONOT_RING, 'N', 1, 0) \
  X(DIFF_GREET, 'C', 254, 0) \
  X(USE_DIFFG, 'N', 1, 0) \
  X(OTHER_RING, 'C', 254, 0) \
  X(USE_OTHER, 'N', 1, 0) \
  X(DONOT_ANSR, 'N', 1, 0) \
  X(ANS_HANGUP, 'N', 1, 0) \
  X(DATA_DESCR, 'C', 254, 0) \
  X(TERM_EMUL, 'N', 2, 0) \
  X(TRAN_PROTO, 'N', 2, 0) \
  X(BAUD_RATE, 'N', 2, 0) \
  X(PARITY, 'N', 2, 0) \
  X(FLOW_CTRL, 'N', 2, 0) \
  X(SEVEN_DATB, 'N', 1, 0) \
  X(ONE_STOPB, 'N', 1, 0) \
  X(SPEED_DIAL, 'N', 1, 0) \
  X(EMAIL_ADR1, 'C', 128, 0) \
  X(EMAIL_DES1, 'C', 128, 0) \
  X(EMAIL_ADR2, 'C', 128, 0) \
  X(EMAIL_DES2, 'C', 128, 0) \
  X(EMAIL_ADR3, 'C', 128, 0) \
  X(EMAIL_DES3, 'C', 128, 0) \
  X(EMAIL_ADR4, 'C', 128, 0) \
  X(EMAIL_DES4, 'C', 128, 0) \
  X(EMAIL_ADR5, 'C', 128, 0) \
  X(EMAIL_DES5, 'C', 128, 0) \
  X(NUM_DES1, 'C', 64, 0) \
  X(NUM_DES2, 'C', 64, 0) \
  X(NUM_DES3, 'C', 64, 0) \
  X(NUM_DES4, 'C', 64, 0) \
  X(NUM_DES5, 'C', 64, 0) \
  X(NUM_DES6, 'C', 64, 0) \
  X(NUM_DES7, 'C', 64, 0) \
  X(NUM_DES8, 'C', 64, 0) \
  X(NUM_CTRY1, 'C', 5, 0) \
  X(HNUM_ARA1, 'C', 6, 0) \
  X(NUM_AREA1, 'C', 6, 0) \
  X(HNUM_1, 'C', 21, 1) \
  X(NUM_1, 'C', 21, 0) \
  X(NUM_TYPE1, 'N', 3, 0) \
  X(NT_STR1, 'C', 20, 1) \
  X(NUM_CTRY2, 'C', 5, 0) \
  X(HNUM_ARA2, 'C', 6, 0) \
  X(NUM_AREA2, 'C', 6, 0) \
  X(HNUM_2, 'C', 21, 1) \
  X(NUM_2, 'C', 21, 0) \
  X(NUM_TYPE2, 'N', 3, 0) \
  X(NT_STR2, 'C', 20, 1) \
  X(NUM_CTRY3, 'C', 5, 0) \
  X(HNUM_ARA3, 'C', 6, 0) \
  X(NUM_AREA3, 'C', 6, 0) \
  X(HNUM_3, 'C', 21, 1) \
  X(NUM_3, 'C', 21, 0) \
  X(NUM_TYPE3, 'N', 3, 0) \
  X(NT_STR3, 'C', 20, 1) \
  X(NUM_CTRY4, 'C', 5, 0) \
  X(HNUM_ARA4, 'C', 6, 0) \
  X(NUM_AREA4, 'C', 6, 0) \
  X(HNUM_4, 'C', 21, 1) \
  X(NUM_4, 'C', 21, 0) \
  X(NUM_TYPE4, 'N', 3, 0) \
  X(NT_STR4, 'C', 20, 1) \
  X(NUM_CTRY5, 'C', 5, 0) \
  X(HNUM_ARA5, 'C', 6, 0) \
  X(NUM_AREA5, 'C', 6, 0) \
  X(HNUM_5, 'C', 21, 1) \
  X(NUM_5, 'C', 21, 0) \
  X(NUM_TYPE5, 'N', 3, 0) \
  X(NT_STR5, 'C', 20, 1) \
  X(NUM_CTRY6, 'C', 5, 0) \
  X(HNUM_ARA6, 'C', 6, 0) \
  X(NUM_AREA6, 'C', 6, 0) \
  X(HNUM_6, 'C', 21, 1) \
  X(NUM_6, 'C', 21, 0) \
  X(NUM_TYPE6, 'N', 3, 0) \
  X(NT_STR6, 'C', 20, 1) \
  X(NUM_CTRY7, 'C', 5, 0) \
  X(HNUM_ARA7, 'C', 6, 0) \
  X(NUM_AREA7, 'C', 6, 0) \
  X(HNUM_7, 'C', 21, 1) \
  X(NUM_7, 'C', 21, 0) \
  X(NUM_TYPE7, 'N', 3, 0) \
  X(NT_STR7, 'C', 20, 1) \
  X(NUM_CTRY8, 'C', 5, 0) \
  X(HNUM_ARA8, 'C', 6, 0) \
  X(NUM_AREA8, 'C', 6, 0) \
  X(HNUM_8, 'C', 21, 1) \
  X(NUM_8, 'C', 21, 0) \
  X(NUM_TYPE8, 'N', 3, 0) \
  X(NT_STR8, 'C', 20, 1) \
  X(DEF_NUM, 'N', 10, 1) \
  X(DEF_TYPE, 'N', 3, 0) \
  X(DEFNT_STR, 'C', 20, 1) \
  X(MAPI_ENTRY, 'N', 1, 0) \
  X(DISP_NAME, 'C', 254, 0) \
  X(NOTES, 'M', 10, 0) \
  X(SORT, 'C', 64, 0)

// The 21 tags of ADDRESS in index order, each named as its field with the field as its key.
#define CONTACTBOOK_ADDRESS_TAGS(X)                                                                   \
  X(PERSON_ID) X(FIRST_NAME) X(LAST_NAME) X(HNUM_1) X(NT_STR1) X(HNUM_2) X(NT_STR2) X(HNUM_3) X(NT_STR3) \
  X(HNUM_4) X(NT_STR4) X(HNUM_5) X(NT_STR5) X(HNUM_6) X(NT_STR6) X(HNUM_7) X(NT_STR7) X(HNUM_8)        \
  X(NT_STR8) X(DEF_NUM) X(DEFNT_STR)
