// The four tables an onboarding run writes, as the fake client keeps them in memory
// (fake_oci_keep_table): the columns the run reads and writes, with their Oracle types. The
// driver tests and the slow-link benchmark run whole onboardings over them.
#pragma once

namespace zarno::db::testing {

struct FakeTableSpec {
  const char* name;
  const char* columns;
};

inline constexpr FakeTableSpec kFakeTenantTables[] = {
    {"tvxcs.unternehmen",
     "MANDANT:NUMBER,KENNUNGUNTERNEHMEN:VARCHAR2(30),KURZNAME:VARCHAR2(60),"
     "FORMATAUFTRAGSNUMMER:VARCHAR2(30),FORMATRAHMENVERTRAGSNUMMER:VARCHAR2(30),"
     "FORMATPARTNERNUMMER:VARCHAR2(30),FORMATANSPRECHPARTNER:VARCHAR2(30),"
     "FORMATPROJEKT:VARCHAR2(30),FORMATTECHNISCHERPLATZ:VARCHAR2(30),"
     "FORMATANFRAGENUMMER:VARCHAR2(30),FORMATANGEBOTSNUMMER:VARCHAR2(30),"
     "FORMATKOMMISSION:VARCHAR2(30),FORMATGERUESTNUMMER:VARCHAR2(30),ABBAUAUFMASSNUMMER:NUMBER"},
    {"tvxcs.EMailUnternehmen",
     "MANDANT:NUMBER,KENNUNGUNTERNEHMEN:VARCHAR2(30),BEZEICHNUNG:VARCHAR2(80),"
     "EMAILADRESSE:VARCHAR2(2048),DATEIFORMAT:NUMBER,EMAILSYSTEM:VARCHAR2(30),"
     "ENCRYPTIONMETHOD:NUMBER,MAXEMAILSIZEINMB:NUMBER,MESSAGEQUEUENAME:VARCHAR2(80),"
     "DATENTRANSFERMEDIUM:VARCHAR2(30)"},
    {"tvxcs.firmen",
     "MANDANT:NUMBER,KENNUNGUNTERNEHMEN:VARCHAR2(30),PARTNERNUMMER:VARCHAR2(30),"
     "KURZNAME:VARCHAR2(60),DATENTRANSFERMEDIUM:VARCHAR2(20),DATENTRANSFERPROTOKOLL:VARCHAR2(20),"
     "DATEIFORMAT:VARCHAR2(20),EMAILADRESSE:VARCHAR2(2048),ZIPWAREPASSWORT:VARCHAR2(30),"
     "EMAILPIN:VARCHAR2(30),MESSAGEQUEUENAME:VARCHAR2(80),MESSAGEQUEUEUSERNAME:VARCHAR2(30),"
     "MESSAGEQUEUEPASSWORD:VARCHAR2(30),EMAILINAKTIV:NUMBER,STLVNICHTSENDEN:NUMBER,"
     "LOCKRELEASE:NUMBER,ONBOARDINGKEY:VARCHAR2(80),ONBOARDINGPIN:VARCHAR2(30)"},
    {"tvxcs.optionen",
     "MANDANT:NUMBER,USERNAME:VARCHAR2(30),OPTIONID:VARCHAR2(80),WERT:VARCHAR2(2000)"},
};

// The login's two queries, as a tenant whose operator is not mapped to another account:
// `addQuery(fragment, columns)` and `addRow(values)` as the fake's script functions take them.
template <typename AddQuery, typename AddRow>
void ScriptLoginQueries(AddQuery&& addQuery, AddRow&& addRow) {
  addQuery("from tvxcs.mandanten", "MANDANT:NUMBER,BEZEICHNUNG:VARCHAR2(60)");
  addRow("1", "Muster");
  addQuery("from tvxcs.benutzer", "INTERNALUSERNAME:VARCHAR2(30),INTERNALPASSWORD:VARCHAR2(30)");
}

}  // namespace zarno::db::testing
