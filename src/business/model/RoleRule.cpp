/*
 * Reads, writes and prints speaker-role rules, and supplies the built-in set: patterns for Chinese
 * words and names, sorted by gender and age. Unlike records converted through a rec::Fields list,
 * RoleRule names its keys by hand, so a new member needs a line in fromJson, toJson and toString
 * alike. The built-in patterns are written as UTF-16 literals that builtIn turns into rules; the
 * two name patterns share one surname macro, which is undefined again after use.
 */
#include "business/model/RoleRule.h"

#include "business/model/RecordJson.h"

using jsonread::fromQString;

RoleRule RoleRule::fromJson(const ojson &v)
{
    using namespace jsonread;
    // Throws for null, an array or a plain value before a field is read, so no half-filled rule
    // comes from a non-object.
    recordjson::requireObject(v);
    RoleRule r;
    // Each read passes the field's present value, set when the rule was constructed, as the
    // fallback, so defaults are not repeated here. The keys must match those toJson writes.
    r.id = text(v, "id", r.id);
    r.activate = boolean(v, "activate", r.activate);
    r.group = text(v, "group", r.group);
    r.isAbstract = boolean(v, "isAbstract", r.isAbstract);
    r.matchAfter = boolean(v, "matchAfter", r.matchAfter);
    r.matchBefore = boolean(v, "matchBefore", r.matchBefore);
    r.message = text(v, "message", r.message);
    r.name = text(v, "name", r.name);
    r.regex = text(v, "regex", r.regex);
    r.speakerId = text(v, "speakerId", r.speakerId);
    r.speakerName = text(v, "speakerName", r.speakerName);
    r.customSpeakerId = text(v, "customSpeakerId", r.customSpeakerId);
    r.customSpeakerName = text(v, "customSpeakerName", r.customSpeakerName);
    r.scope = text(v, "scope", r.scope);
    r.reversed = text(v, "reversed", r.reversed);
    return r;
}

ojson RoleRule::toJson() const
{
    // Every key is written, also for empty texts and false flags, so the output has the same
    // fifteen keys for each rule.
    ojson o = ojson::object();
    o["id"] = fromQString(id);
    o["activate"] = activate;
    o["group"] = fromQString(group);
    o["isAbstract"] = isAbstract;
    o["matchAfter"] = matchAfter;
    o["matchBefore"] = matchBefore;
    o["message"] = fromQString(message);
    o["name"] = fromQString(name);
    o["regex"] = fromQString(regex);
    o["speakerId"] = fromQString(speakerId);
    o["speakerName"] = fromQString(speakerName);
    o["customSpeakerId"] = fromQString(customSpeakerId);
    o["customSpeakerName"] = fromQString(customSpeakerName);
    o["scope"] = fromQString(scope);
    o["reversed"] = fromQString(reversed);
    return o;
}

// Text for reading, not for parsing: values go in without quotes or escapes, so a regex holding a
// comma or a brace looks like part of the layout. Use toJson when the text must be read back.
QString RoleRule::toString() const
{
    auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("RoleRule {id: ") + id + QStringLiteral(", activate: ") + flag(activate)
        + QStringLiteral(", group: ") + group + QStringLiteral(", isAbstract: ") + flag(isAbstract)
        + QStringLiteral(", matchAfter: ") + flag(matchAfter) + QStringLiteral(", matchBefore: ") + flag(matchBefore)
        + QStringLiteral(", message: ") + message + QStringLiteral(", name: ") + name + QStringLiteral(", regex: ")
        + regex + QStringLiteral(", speakerId: ") + speakerId + QStringLiteral(", speakerName: ") + speakerName
        + QStringLiteral(", customSpeakerId: ") + customSpeakerId + QStringLiteral(", customSpeakerName: ")
        + customSpeakerName + QStringLiteral(", scope: ") + scope + QStringLiteral(", reversed: ") + reversed
        + QLatin1Char('}');
}

// A surname (single or compound) and at most one character before a given-name character;
// the male and female patterns share it.
#define READER_SURNAME_PREFIX                                                                                                                                       \
    u"(["                                                                                                                                                           \
    u"丁万东严丰乌乐乔乜习于云井仇从仰仲任伊伍伏何余侯俞倪傅储元充党全关养冀冉农冯冷凌凤刁刘利别劳勾包匡华卓单" \
    u"卜卞卢卫印危厉厍双古史叶司吉后向吕吴周和咸唐喻国堵夏夔奚姚姜姬娄孔孙孟季宁安宋宓宗宣宦宫宰家容宿寇富寿封" \
    u"尚尤尹居屈屠山岑崔嵇巢左巩巫巴师席常干平幸广庄应庞康庾廉廖弓弘张强彭徐怀惠慎慕戈戎成戚戴房扈扶支敖文方於" \
    u"施时昌明易昝晁晏景暨暴曲曹曾朱权李杜束杨杭松林柏查柯柳柴栾桂桑桓梁梅樊欎步武殳殴段殷毋毕毛水江池汤汪汲沃" \
    u"沈沙洪浦温游湛滑滕满潘濮焦熊燕牛牧狄王班璩甄甘田申白皮益盖盛相瞿石祁祖祝禄禹秋秦程穆空窦章童竺符简管籍米" \
    u"糜索红纪终经缪罗羊羿翁翟耿聂胡胥能臧舄舒艾芮花苍苏苗范茅茹荀荆荣莘莫萧葛董蒋蒙蒯蒲蓝蓟蓬蔚蔡蔺薄薛虞融衡" \
    u"袁裘裴褚解訾詹计许诸谈谢谭谷贝贡贲费贺贾赖赵越路车辛边连逄通逯邓邢那邬邰邱邴邵邹郁郎郏郑郗郜郝郦郭都鄂酆" \
    u"金钟钭钮钱闵闻阎阙阚阮阴陆陈陶隆隗雍雷霍靳鞠韦韩韶项须顾颜饶马骆高魏鱼鲁鲍麻黄黎齐龙龚玉]|欧阳|太史|端木|"  \
    u"上官|司马|东方|独孤|南宫|万俟|闻人|夏侯|诸葛|尉迟|公羊|赫连|澹台|皇甫|宗政|濮阳|公冶|太叔|申屠|公孙|慕容|"          \
    u"仲孙|钟离|长孙|宇文|司徒|鲜于|司空|闾丘|子车|亓官|司寇|巫马|公西|颛孙|壤驷|公良|漆雕|乐正|宰父|谷梁|拓跋|"          \
    u"夹谷|轩辕|令狐|段干|百里|呼延|东郭|南门|羊舌|微生|公户|公玉|公仪|梁丘|公仲|公上|公门|公山|公坚|左丘|公伯|"          \
    u"西门|公祖|第五|公乘|贯丘|公皙|南荣|东里|东宫|仲长|子书|子桑|即墨|达奚|褚师).?["

// Fills only id, name and regex; the other members keep RoleRule's defaults. The arguments must
// end in a null character, as string literals do, because fromUtf16 is given no length and reads
// up to it. Adjacent literals are joined with nothing between them, so a pattern's line may break
// inside a character class, but a | needed at the join must be written out.
static RoleRule builtIn(const char16_t *id, const char16_t *name, const char16_t *regex)
{
    RoleRule r;
    r.id = QString::fromUtf16(id);
    r.name = QString::fromUtf16(name);
    r.regex = QString::fromUtf16(regex);
    return r;
}

// The surname macro ends with an opening bracket, so a pattern using it must go on with given-name
// characters and close the class itself. The result reads (surname).?[given]. 王小虎 matches male as
// 王, then 小 for the optional character, then 虎; in 王芳 the optional part is empty and 芳 is in the
// female class. Single-character surnames come first in the alternation, so 诸葛亮 is taken as 诸, 葛
// and 亮, the same match the compound surname would give.
const QList<RoleRule> &RoleRule::defaults()
{
    // The look-aheads and look-behinds drop longer words that merely contain a role word. 孩子
    // matches maleTeenager but 孩子气 does not; 他 followed by 的 is refused unless 声音 comes next, so
    // 他的声音 matches maleYouth where 他的书 does not. They also split ages: 少奶奶 is kept out of
    // femaleOld and listed in femaleYouth, while 老太太 goes the other way. When changing one side of
    // such a pair, check the other rule, or a word may match both or neither.
    static const QList<RoleRule> list = {
        builtIn(u"maleTeenager", u"男性少年",
            u"男[孩娃童]|[童孩]子(?![脾气鸡尿])|小(皇帝|家伙|朋友|屁孩|乞丐|[王皇世公胖]子|[孩娃胖虎])|[道药书]童|童声|"
            u"幼[童儿子]|沙弥|少年|鼻涕娃|放牛娃"),
        builtIn(u"femaleTeenager", u"女性少年", u"女[孩娃童]|丫[头鬟嬛环丫]|幼女|孙女|少女|小姑娘"),
        builtIn(u"maleYouth", u"男性青年",
            u"他(?!的(?!声音))|青年|年轻人|男(生|子|人|朋友)|丈夫|先生|少爷|[哥弟](?![妹媳嫂家])|["
            u"省部厅局司县处科镇乡村军师旅团营连排班队园院校所警厂学组]长|[片武交乘]警|警[察司官卫员](?![局司])|(秘书|"
            u"经理|助理|老板|教师(?!节)|老师|学生|学徒|徒弟|弟子|庄主|园主|园丁|医生|律师|工程师|演员|舞者|运动员|歌手|"
            u"导演|制片人|记者|作家|画家|摄影师|模特|设计师|厨师|销售|船员|司机|警察|消防员|军人|志愿者|教练|主播|书记|"
            u"管理员|员工|职员|职工|工作人员|企业家|华侨|执事|居士|管家|管事|使者|剑客|杀手|刺客|盗匪|乞丐|副将|捕["
            u"头快]|保[安镖]|[军法长]官|教[练官习徒]|[大上中少下][尉校士])|[教帮]众|[王皇世公胖瘦天才长次]子|富[商翁豪]"
            u"|骑[士手]|店家|店?小二|[摊商小]贩|驸马|进士|状元|举人|书生|衙[内役]|亲兵|参随|长随|仆役|家丁|侍[卫者]|"
            u"护卫|门客|[车马轿纤]夫|猎人|信使|小[厮伙]|伙计|家伙|手下|[大壮]汉|(怪|野|神秘|蓑衣|黑[衣脸面袍])人|"
            u"络腮胡|鹰钩鼻|刀疤脸|黑脸|[有这那旁众来族他的几]个?人|老[大二三]|[大二三四五六七八九十][少郎]|修士"),
        builtIn(u"femaleYouth", u"女性青年",
            u"她(?!的(?!声音))|女青年|女[人生子朋友士郎性声]|[姐妹](?![弟夫家])|少奶奶|[娘妻娘]子|[老富]婆|(?<!老)太太|"
            u"嫂|妃|婢|妾|姑娘|美人|[美少新贵媳]妇|妇女(?![节权病之意儿活])|[郡宫公女]主|[歌舞宠妖艳名帝]姬|道姑|仙["
            u"子女姑]|[灵雪雅倩青]儿|[一二两双三四五六七八九十美神圣仙宫玄侍淑妖魔]女|女(仙|修|警|青年|秘书|经理|助理|"
            u"老板|教师(?!节)|老师|学生|学徒|徒弟|弟子|庄主|园主|园丁|医生|律师|工程师|演员|舞者|运动员|歌手|导演|"
            u"制片人|记者|作家|画家|摄影师|模特|设计师|厨师|销售|船员|司机|警察|消防员|军人|志愿者|教练|主播|书记|"
            u"管理员|员工|职员|职工|工作人员|企业家|华侨|执事|居士|管家|管事|使者|剑客|杀手|刺客|盗匪|乞丐|副将|捕["
            u"头快]|保[安镖]|[军法长]官|教[练官习徒]|[大上中少下][尉校士])|保姆|银行柜员|美容师|服务员|空姐|护士|荷官|"
            u"花魁|售票员"),
        builtIn(u"maleOld", u"男性老年",
            u"爷爷|祖父|姥爷|外公|太爷|爸|爹|父亲|公公|丈人|(?<![少])[舅伯父爷叔](?!["
            u"服子家奶姥婆妈母娘哥孙们青侄女俩爵乐特克明仲牙])|[姨姑][夫丈]|师[傅父]|老(.?头|伯|丈|汉|爷|者|仆|奴|革命|"
            u"中医|先生|乞丐|祖|僧|道)|(总[统经理裁监]|[少中上]将|司令|元帅|将军|军师|参谋|主席|教授|船长|["
            u"天仙神魔鬼海][王帝皇尊君]|[大太宗天]师(?![兄姐级椅])|[门城宗教帮]主|仙翁|武神|掌门|头领|长老|巫师|住持|"
            u"和尚|僧人|禅师|方[丈士]|真君|道[士长君]|道人(?!影型形)|(?<![天人])上人|尊者|护法|修罗(?!刀)|弥勒|[皇王玉]"
            u"(帝|上(?![前报网山车]))|[秦楚韩赵魏齐燕南圣冥]王(?!后)|太上皇|[丞宰]相|提督|同知|知[州县府军]|县[令丞]|"
            u"翰林|通判|大学士|[会族]长|掌柜|樵夫|艄公|渔[夫父]|员外|传教士|夫子(?!嗣)|大夫(?!人)|[太御]医)(?!["
            u"府衙院庙妃女妻]|夫人|后[人代])"),
        builtIn(u"femaleOld", u"女性老年",
            u"(?<!少)奶奶|(?<!小)祖宗|祖母|姥姥|((?<![0-9一二两三四五六七八九十百周])天|皇|帝|王|太)后(?![人代辈])|["
            u"外婆]婆|[舅妈伯阿大小二三十婆师][妈母娘]|[母娘]亲|[姨姑婶](?![父夫丈爷爹家且]|妈[期纸巾垫疼痛]|(?<=姑)娘)"
            u"|[夫妇]人|老(太太|太婆|女人|乞婆|年女|妈|母|娘|妇|妪|鸨|尼)|神尼|巫婆|宫主|[圣王虫鬼]母|女(["
            u"王帝皇尊君神魔巫师]|司令|元帅|将军|军师|参谋|主席|教授|总[统经理裁监]|武神|掌门|长老|[大太宗天]师|["
            u"门城宗教]主|[会族道]长|掌柜)"),
        builtIn(u"male", u"男性",
            READER_SURNAME_PREFIX u"一万三世丘业东严中丰临主举久之乌乍乔乙九习乾予争于亚亢亦亨享京亮仁介仕仙令以仲伊伍"
                                  u"休众优会伟传伦位佑余依"
                                  u"侠侨侯俊保信修值偃健偷傅傲儒允元先光克全兴典再冕军农冠冯冲凛凡凯则刚创利制前剑力功"
                                  u"动助劲劳势勇勉勋匠医千"
                                  u"升午协南卧卫印压厚原友叙古只可史右叶司吉同名后向君启周呼和咏咱响唯喜喻嗣囊团固国图"
                                  u"土圣在坚坤坦垄垠垣域培"
                                  u"基增士壮声备夏大天太奉奎奔奖奥姚威娱子孔字孝孟学宇宋宏宗宙定宝实宠宣宪宰宴家容寅寇"
                                  u"寻寿封将小少尔尤尧居山"
                                  u"屹岩岱峡峥峰崇嵩州巨巩已巴帅师常幸幼广庆序库应庞康廉廓延建异式引弘强彬彭彰征律徐德"
                                  u"心必忍忠忧总恒恬恭息悟"
                                  u"惇惠愈意愿慎慕懋戈戊成战戴才扎执扬承投拓择拯拿挚振捧捷授掷揖握攒攸攻放政敛敬文斌斐"
                                  u"斗新方施旌无旨早旭时昂"
                                  u"昆昊昌映春昼显晃晋晔晖普景智暂暮曦曾有朋朝本札朴杜杞来杨杭杰松构析林枣枫柔柯柱栅栋"
                                  u"栖根桐桦梁梅梧梨棕森棱"
                                  u"植椎楼榭樟欲止正武殴殿毅毓比民永求汇汉江池沃沙沛沧河治泉波泰泳泽洒洛洪洲流浓浩涌涛"
                                  u"涤淄深淳清渊渔渝渤游湃"
                                  u"湛源溥溯滔满滨潘潜潮澎澜灏火灸灿炀炎炯点炽烈烛烨烽焕焰焱然煊煌燃牛状犹狄猛献玄玉玖"
                                  u"现理瑞璋瓒瓦瓯生田由甲"
                                  u"申男畴疆登皂皋皓直相盼真睁瞬石研砾硕硬磊示礼神祥禄福禹禾科秘秩积移程稳稷穆穷突立章"
                                  u"端筹算粟纯纳纵纹绅终绍"
                                  u"经绚统绩绮维绵综缨罡羽翰翱翼耀考耕职肃肯胜腾臧至舜舟航舰良节苍苗英茂范荣莱萧萨葆著"
                                  u"蔓蔚藤虎虑融行衍衣袁裕"
                                  u"裘西观觅言让论诈诗诚询语说诵诺谅谛谢谦谬谷豪豹贡财贤质贵贺赃资赋赞赠起超路踪轮轼载"
                                  u"辅辉辙辰达迂迈运进远连"
                                  u"述送适选逊逐通速造逸遒道邦邪邱郁郑郓酉醒释重野金钊钟钦钧钩铁铎铙铭铮铸铿锁锋锡锦镇"
                                  u"长问闯闰闻阔阳险隅隆难"
                                  u"雄雕雨震霍霖霜露静革韦韬项顺颂颐颜风飞食驯驹骋骏骤骥高鱼鲁鲜鸣鸥鸿鹏麟麦鼎齐龙龚]"),
        builtIn(u"female", u"女性",
            READER_SURNAME_PREFIX u"丝丹义乐书云伽佩佳俐倚倩兰冉冬冰凌凝凤卉华卓博双吟哲善嘉墨奕妃妍妮妲妹姌姝姵姹姿娀"
                                  u"娅娆娇娜娟娣娥娴婀婉婕"
                                  u"婧婴婵婷媛嫣嬗孜宁安宛宜宸寒寓岚巍巧帆希庄庚弈弥彤彦彩忆思怡怿悦慧敏斯旋旖明昕星昭"
                                  u"昱晓晗晞晨晴晶曜月朗望"
                                  u"杏枝柳树格桂桃桢梓梦棠楚楠樱欢欣歌殊水汐汶沁沂沐沺浈海涵淑湘澄澹熙燕爽玓玛玥玫玮环"
                                  u"玲玷珊珍珏珐珑珖珠珢珦"
                                  u"珧珪珲琀琅琇琏琚琛琟琦琩琪琬琰琳琴琼瑚瑛瑜瑭瑶瑷瑾璃璐璞璧畅皎眉睿知碧祉祺秀秋童竹"
                                  u"笑笛筠筱籽素紫繁纾缇美"
                                  u"群羿翊翔翠翡耶致舒舞艳艺艾芃芊芙芝芬芭芮芳芷芸苏苑苡若苻茗茜茱茵茹荃荔荟荷莉莘莲莹"
                                  u"莺菀菡菱菲萌萤萦萩萱萼"
                                  u"蓉蓓蓬蔼蕴蕾薇虹蝶诸谟贞轩迪邵銮钰银闺雁雅雪雯霓霞青靖韶香馥馨鹃鹤黛]"),
    };
    // The list is built on the first call, and only once even when threads race for it. Callers
    // share this one constant list through the reference and must copy it to make changes.
    return list;
}
#undef READER_SURNAME_PREFIX
