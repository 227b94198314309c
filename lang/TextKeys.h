// Every text key the program looks up, in one place. Code that calls gLLT.Text() with a
// fixed key names it here; the voice and group keys are built with the two functions below.
// The shipped languages are checked against this list, so a key added to the code without a
// text in each language file fails the build's tests instead of showing "! ERROR !".
#pragma once

#include <SupportDefs.h>

#include <string>

struct TTextKey {
  const char* key;
  bool mayBeEmpty;  // a language may leave it empty (the about window's title halves)
};

inline constexpr TTextKey TEXT_KEYS[] = {
    // Menus
    {"Menu_File", false}, {"MItem_New_Proj", false}, {"Menu_Open_Proj", false},
    {"MItem_Del_All_MRUPs", false}, {"MItem_Save_Proj", false}, {"MItem_Save_Proj_As", false},
    {"MItem_Quit", false}, {"Menu_MIDI_IN", false}, {"MItem_Connect_All", false},
    {"MItem_Disconnect_All", false}, {"Menu_MIDI_OUT", false}, {"Menu_View", false},
    {"MItem_Channel", false}, {"MItem_Hide_All", false}, {"MItem_Show_All", false},
    {"Menu_Tool", false}, {"MItem_Prefs", false}, {"MItem_KORVAL_Common_Prefs", false},
    {"Menu_Help", false}, {"MItem_Help", false}, {"MItem_Author_Web", false},
    {"MItem_About", false},
    // Buttons
    {"Button_Cancel", false}, {"Button_Del_All", false}, {"Button_Help", false},
    {"Button_OK", false}, {"Button_Understand", false}, {"Button_Yes", false},
    // Preferences window
    {"CBox_No_Confirm", false}, {"CBox_Note_On_Flash", false}, {"MField_Language", false},
    {"Pref_Win_Title", false},
    // About window
    {"About_Win_Button_OK", false}, {"About_Win_Lang_Info_Lang_File_Name", false},
    {"About_Win_Lang_Info_Lang_Name", false}, {"About_Win_Lang_Info_Num_Texts", false},
    {"About_Win_Lang_Info_Special_Thanks", false}, {"About_Win_Lang_Info_Writer", false},
    {"About_Win_StrView_Lang_Info", false}, {"About_Win_StrView_Lang_List", false},
    {"About_Win_Tab_About", false}, {"About_Win_Tab_Lang", false},
    {"About_Win_Win_Title_1", true}, {"About_Win_Win_Title_2", true},
    // File panels
    {"File_Panel_Button_Cancel", false}, {"File_Panel_Button_Open", false},
    {"File_Panel_Button_Save", false}, {"Open_Panel_Title", false}, {"Save_Panel_Title", false},
    // Comments written into project files
    {"Proj_Rem_Channel", false}, {"Proj_Rem_Channel_Data", false}, {"Proj_Rem_Slave", false},
    {"Proj_Rem_Title", false}, {"Proj_Rem_View", false},
    // Questions, errors, hints
    {"Ask_Del_All_MRUPs", false}, {"Ask_Del_One_MRUP", false}, {"Ask_Drop_Proj", false},
    {"Ask_New_Proj", false}, {"Err_Cannot_Copy_Lang_File", false},
    {"Err_Cannot_Create_Pref_Win", false},
    {"Err_Cannot_Find_Project", false}, {"Err_Cannot_Save_Project", false},
    {"Err_Cannot_Show_Help", false}, {"Err_Cannot_Use_IAMS", false},
    {"Err_MIDI_Service_Gone", false},
    {"Err_Unsupported_File_Fmt", false}, {"Hint_How_To_Del_One_MRUP", false},
    // Voices
    {"GM_Voice_Group_Org", false}, {"GM_Voice_Group_Rand", false},
    {"GM_Voice_Rand_Static", false}, {"GM_Voice_Rand_Dynamic", false},
    // Other
    {"Alert_Caption", false}, {"App_Author", false}, {"App_Name", false}, {"LPar", false},
    {"RPar", false}, {"New_Proj_Title", false},
};

inline constexpr const char* GM_VOICE_PREFIX = "GM_Voice_General";
inline constexpr const char* GM_VOICE_GROUP_PREFIX = "GM_Voice_Group_General";
inline constexpr int32 GM_VOICE_COUNT = 128;
inline constexpr int32 GM_VOICE_GROUP_COUNT = 16;

// "GM_Voice_General_" + program (0–127), "GM_Voice_Group_General_" + family (0–15).
inline std::string gm_voice_key(int32 program) {
  return std::string(GM_VOICE_PREFIX) + "_" + std::to_string(program);
}
inline std::string gm_voice_group_key(int32 group) {
  return std::string(GM_VOICE_GROUP_PREFIX) + "_" + std::to_string(group);
}
